#include "service/ComputerLogon.h"

#include "platform/Text.h"

#include <winnetwk.h>

#include <map>
#include <memory>
#include <vector>

namespace corvel {
namespace {

class CriticalSection {
public:
    CriticalSection() noexcept { ::InitializeCriticalSection(&m_cs); }
    ~CriticalSection() { ::DeleteCriticalSection(&m_cs); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    void Enter() noexcept { ::EnterCriticalSection(&m_cs); }
    void Leave() noexcept { ::LeaveCriticalSection(&m_cs); }

private:
    CRITICAL_SECTION m_cs;
};

class Locked {
public:
    explicit Locked(CriticalSection& cs) noexcept : m_cs(cs) { cs.Enter(); }
    ~Locked() { m_cs.Leave(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    CriticalSection& m_cs;
};

// Wiped whenever it lets go of its text.
class SecretText {
public:
    SecretText() = default;
    ~SecretText() { Wipe(); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    void Assign(const wchar_t* pszText) noexcept
    {
        Wipe();
        if (pszText)
            CopyToField(m_szText, kMaxPasswordChars, pszText);
        m_bSet = pszText != nullptr;
    }
    void Wipe() noexcept
    {
        ::SecureZeroMemory(m_szText, sizeof(m_szText));
        m_bSet = false;
    }
    // After the buffer was filled in place.
    void MarkFilled() noexcept
    {
        m_szText[kMaxPasswordChars - 1] = L'\0';
        m_bSet = true;
    }
    bool IsSet() const noexcept { return m_bSet; }
    const wchar_t* Text() const noexcept { return m_szText; }
    wchar_t* Buffer() noexcept { return m_szText; }

private:
    wchar_t m_szText[kMaxPasswordChars] = {};
    bool m_bSet = false;
};

struct ComputerLogon {
    std::wstring user;
    SecretText sessionPassword; // without a store only
    bool bAsked = false;        // the prompt was shown this session
    bool bConnected = false;    // the connection is ours to drop
    CriticalSection connecting; // one attempt per computer at a time
};

struct LogonState {
    CriticalSection lock;
    // Entries stay for the life of the module (a removed computer's is
    // emptied), so that a pointer to one stays valid without the lock.
    std::map<std::wstring, std::unique_ptr<ComputerLogon>> computers;
    CryptProcW pStoreW = nullptr;
    CryptProcA pStoreA = nullptr;
    int nCryptoNr = 0;
    PasswordPrompt pPrompt = nullptr;
};

// Never destroyed: a worker thread may still ask while the module ends.
LogonState* const g_pState = new LogonState;

LogonState& State() noexcept { return *g_pState; }

std::wstring IpcShare(const std::wstring& computer) { return L"\\\\" + computer + L"\\IPC$"; }

ComputerLogon* Find(const wchar_t* pszComputer)
{
    LogonState& state = State();
    Locked guard(state.lock);
    auto it = state.computers.find(pszComputer);
    return it == state.computers.end() ? nullptr : it->second.get();
}

// One call of the store; `szPassword` in and out (kMaxPasswordChars units).
int CallStore(int nMode, const std::wstring& computer, wchar_t* szPassword) noexcept
{
    LogonState& state = State();
    CryptProcW pStoreW;
    CryptProcA pStoreA;
    int nCryptoNr;
    {
        Locked guard(state.lock);
        pStoreW = state.pStoreW;
        pStoreA = state.pStoreA;
        nCryptoNr = state.nCryptoNr;
    }
    wchar_t szName[MAX_PATH] = {};
    CopyToField(szName, MAX_PATH, computer.c_str());
    if (pStoreW)
        return pStoreW(nCryptoNr, nMode, szName, szPassword, kMaxPasswordChars);
    if (!pStoreA)
        return -1;
    char szNameA[MAX_PATH] = {};
    char szPasswordA[kMaxPasswordChars * 2] = {};
    ::WideCharToMultiByte(CP_ACP, 0, szName, -1, szNameA, MAX_PATH - 1, nullptr, nullptr);
    if (szPassword)
        ::WideCharToMultiByte(CP_ACP, 0, szPassword, -1, szPasswordA, sizeof(szPasswordA) - 1, nullptr, nullptr);
    int result = pStoreA(nCryptoNr, nMode, szNameA, szPassword ? szPasswordA : nullptr, sizeof(szPasswordA) - 1);
    if (szPassword) {
        szPasswordA[sizeof(szPasswordA) - 1] = '\0';
        if (::MultiByteToWideChar(CP_ACP, 0, szPasswordA, -1, szPassword, kMaxPasswordChars) == 0)
            szPassword[0] = L'\0';
        szPassword[kMaxPasswordChars - 1] = L'\0';
    }
    ::SecureZeroMemory(szPasswordA, sizeof(szPasswordA));
    return result;
}

bool HasStore() noexcept
{
    LogonState& state = State();
    Locked guard(state.lock);
    return state.pStoreW || state.pStoreA;
}

void Disconnect(const std::wstring& computer, ComputerLogon& logon) noexcept
{
    if (!logon.bConnected)
        return;
    try {
        ::WNetCancelConnection2W(IpcShare(computer).c_str(), 0, TRUE);
    } catch (...) {
    }
    logon.bConnected = false;
}

// The password for the connection, or false when there is none.
bool PasswordFor(const std::wstring& computer, const std::wstring& user, ComputerLogon& logon,
                 SecretText& password) noexcept
{
    const bool bStore = HasStore();
    if (bStore) {
        if (CallStore(kCryptLoadPassword, computer, password.Buffer()) == kCryptOk) {
            password.MarkFilled();
            return true;
        }
        password.Wipe();
    }
    // A store that lost the password (another host, a new master password)
    // is given the one asked for.
    if (!logon.sessionPassword.IsSet() && !logon.bAsked) {
        PasswordPrompt pPrompt;
        {
            Locked guard(State().lock);
            pPrompt = State().pPrompt;
        }
        logon.bAsked = true;
        SecretText typed;
        if (pPrompt && pPrompt(computer.c_str(), user.c_str(), typed.Buffer())) {
            typed.MarkFilled();
            if (!bStore) {
                logon.sessionPassword.Assign(typed.Text());
            } else {
                CallStore(kCryptSavePassword, computer, typed.Buffer());
                password.Assign(typed.Text());
                return true;
            }
        }
    }
    if (!logon.sessionPassword.IsSet())
        return false;
    password.Assign(logon.sessionPassword.Text());
    return true;
}

} // namespace

void SetLogonStoreW(CryptProcW pProc, int nCryptoNr) noexcept
{
    Locked guard(State().lock);
    State().pStoreW = pProc;
    State().nCryptoNr = nCryptoNr;
}

void SetLogonStoreA(CryptProcA pProc, int nCryptoNr) noexcept
{
    Locked guard(State().lock);
    State().pStoreA = pProc;
    if (!State().pStoreW)
        State().nCryptoNr = nCryptoNr;
}

void SetPasswordPrompt(PasswordPrompt pPrompt) noexcept
{
    Locked guard(State().lock);
    State().pPrompt = pPrompt;
}

void SetLogonUser(const wchar_t* pszComputer, const wchar_t* pszUser) noexcept
{
    if (!pszComputer || !*pszComputer || !pszUser || !*pszUser)
        return;
    try {
        LogonState& state = State();
        Locked guard(state.lock);
        auto& entry = state.computers[pszComputer];
        if (!entry)
            entry = std::make_unique<ComputerLogon>();
        entry->user = pszUser;
    } catch (...) {
    }
}

bool RememberLogon(const wchar_t* pszComputer, const wchar_t* pszUser, const wchar_t* pszPassword) noexcept
{
    if (!pszComputer || !*pszComputer)
        return false;
    if (!pszUser || !*pszUser) {
        ForgetLogon(pszComputer);
        return true;
    }
    try {
        ComputerLogon* logon;
        {
            LogonState& state = State();
            Locked guard(state.lock);
            auto& entry = state.computers[pszComputer];
            if (!entry)
                entry = std::make_unique<ComputerLogon>();
            logon = entry.get();
        }
        const std::wstring computer = pszComputer;
        Locked connecting(logon->connecting);
        Disconnect(computer, *logon);
        {
            Locked guard(State().lock);
            logon->user = pszUser;
        }
        logon->sessionPassword.Wipe();
        if (!HasStore()) {
            logon->sessionPassword.Assign(pszPassword ? pszPassword : L"");
            return true;
        }
        SecretText password;
        password.Assign(pszPassword ? pszPassword : L"");
        return CallStore(kCryptSavePassword, computer, password.Buffer()) == kCryptOk;
    } catch (...) {
        return false;
    }
}

void ForgetLogon(const wchar_t* pszComputer) noexcept
{
    if (!pszComputer || !*pszComputer)
        return;
    try {
        ComputerLogon* logon;
        {
            LogonState& state = State();
            Locked guard(state.lock);
            auto it = state.computers.find(pszComputer);
            if (it == state.computers.end())
                return;
            logon = it->second.get();
        }
        const std::wstring computer = pszComputer;
        Locked connecting(logon->connecting);
        Disconnect(computer, *logon);
        {
            Locked guard(State().lock);
            logon->user.clear();
        }
        logon->sessionPassword.Wipe();
        logon->bAsked = false;
        if (HasStore())
            CallStore(kCryptDeletePassword, computer, nullptr);
    } catch (...) {
    }
}

std::wstring LogonUser(const wchar_t* pszComputer)
{
    if (!pszComputer)
        return {};
    // Not behind a connection under way: the dialog asks on the UI thread.
    LogonState& state = State();
    Locked guard(state.lock);
    auto it = state.computers.find(pszComputer);
    return it == state.computers.end() ? std::wstring() : it->second->user;
}

void BeforeRemoteOpen(const wchar_t* pszComputer) noexcept
{
    if (!pszComputer || !*pszComputer)
        return;
    try {
        ComputerLogon* logon = Find(pszComputer);
        if (!logon)
            return;
        // The open that follows reports its own error, not this one's.
        const DWORD error = ::GetLastError();
        const std::wstring computer = pszComputer;
        Locked connecting(logon->connecting);
        std::wstring user;
        {
            Locked guard(State().lock);
            user = logon->user;
        }
        SecretText password;
        if (!logon->bConnected && !user.empty() && PasswordFor(computer, user, *logon, password)) {
            std::wstring remote = IpcShare(computer);
            NETRESOURCEW resource{};
            resource.dwType = RESOURCETYPE_ANY;
            resource.lpRemoteName = remote.data();
            logon->bConnected =
                ::WNetAddConnection2W(&resource, password.Text(), user.c_str(), 0) == NO_ERROR;
        }
        ::SetLastError(error);
    } catch (...) {
    }
}

void DropAllLogons() noexcept
{
    try {
        std::vector<std::pair<std::wstring, ComputerLogon*>> all;
        {
            LogonState& state = State();
            Locked guard(state.lock);
            for (auto& [computer, logon] : state.computers)
                all.emplace_back(computer, logon.get());
        }
        for (auto& [computer, logon] : all) {
            Locked connecting(logon->connecting);
            Disconnect(computer, *logon);
            logon->sessionPassword.Wipe();
            logon->bAsked = false;
        }
    } catch (...) {
    }
}

void WipeLogonsInMemory() noexcept
{
    LogonState& state = State();
    Locked guard(state.lock);
    for (auto& entry : state.computers)
        entry.second->sessionPassword.Wipe();
}

} // namespace corvel
