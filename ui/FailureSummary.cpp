#include "ui/FailureSummary.h"

#include "res/StringIds.h"
#include "ui/Strings.h"

namespace {

class Locked {
public:
    explicit Locked(CRITICAL_SECTION& lock) noexcept : m_lock(lock) { ::EnterCriticalSection(&lock); }
    ~Locked() { ::LeaveCriticalSection(&m_lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    CRITICAL_SECTION& m_lock;
};

// The name this computer goes by in a summary beside remote ones.
std::wstring ThisComputerName()
{
    wchar_t szName[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD cch = MAX_COMPUTERNAME_LENGTH + 1;
    if (::GetComputerNameW(szName, &cch))
        return szName;
    return LoadResString(IDS_LOCAL_COMPUTER);
}

} // namespace

void CFailureSummary::Add(const std::wstring& computer, const std::wstring& service, DWORD dwCode)
{
    if (!dwCode)
        return;
    Locked locked(m_lock);
    m_Failures.push_back({computer, service, dwCode});
}

size_t CFailureSummary::Count() const noexcept
{
    Locked locked(m_lock);
    return m_Failures.size();
}

std::wstring CFailureSummary::Text() const
{
    Locked locked(m_lock);
    if (m_Failures.empty())
        return {};
    if (m_Failures.size() == 1 && !m_bAcross)
        return FormatErrorText(m_Failures.front().dwCode);
    std::wstring text = LoadResString(IDS_FAILURE_SUMMARY);
    const std::wstring local = ThisComputerName();
    for (const Failure& failure : m_Failures) {
        text += L"\n";
        const std::wstring& computer = failure.computer.empty() ? local : failure.computer;
        // A computer that could not be listed fails without a service.
        text += failure.service.empty()
                    ? FormatResString(IDS_FAILURE_COMPUTER, computer, FormatErrorText(failure.dwCode))
                    : FormatResString(IDS_FAILURE_LINE, computer, failure.service, FormatErrorText(failure.dwCode));
    }
    return text;
}

void CFailureSummary::Show(HWND hOwner) const
{
    const std::wstring text = Text();
    if (!text.empty())
        ::MessageBoxW(hOwner, text.c_str(), kCaption, MB_ICONERROR);
}
