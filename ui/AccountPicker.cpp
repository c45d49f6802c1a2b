/*
 * Lets the user choose an account in the system's object picker and turns the choice into a name
 * that can be written as a service's log-on account. PickAccount asks the picker for SID paths and
 * passes the first selected one to AccountFromSidPath, which decodes its hex digits, checks the
 * bytes and has the system look up the name. The same computer name serves the dialog and the
 * lookup, so a SID known only to that computer can be resolved. The caller's string is assigned
 * only on success. COM must already be initialised on the calling thread.
 */
#include "ui/AccountPicker.h"

#include "platform/ComPtr.h"
#include "platform/ErrorCode.h"
#include "ui/Strings.h"

#include <objsel.h>

#include <cwctype>
#include <vector>

namespace {

constexpr wchar_t kSidPrefix[] = L"LDAP://<SID";
// Length without the terminator, and so also the index at which the path must have its equals
// sign.
constexpr size_t kPrefixLength = 11;
// A SID: revision, count of sub-authorities, six bytes of authority, then
// four bytes per sub-authority.
constexpr size_t kSidHeader = 8;

int HexDigit(wchar_t c) noexcept
{
    c = static_cast<wchar_t>(std::towlower(c));
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    return -1;
}

// The SID bytes of the path, or false when it is not a SID path.
bool SidBytesOf(const wchar_t* pwzPath, std::vector<BYTE>& sid)
{
    if (!pwzPath)
        return false;
    size_t n = std::wcslen(pwzPath);
    // 14 is the prefix of 11, the equals sign, one digit and the closing bracket. The length is
    // tested first because the other two tests index into the path.
    if (n < 14 || pwzPath[kPrefixLength] != L'=' || pwzPath[n - 1] != L'>')
        return false;
    for (size_t i = 0; i < kPrefixLength; ++i) {
        if (std::towlower(pwzPath[i]) != std::towlower(kSidPrefix[i]))
            return false;
    }
    const wchar_t* digits = pwzPath + kPrefixLength + 1;
    // Takes off the prefix, the equals sign and the bracket. S-1-5-18 has 12 bytes, hence 24
    // digits in a path of 37 characters.
    size_t cDigits = n - kPrefixLength - 2;
    if (cDigits % 2 != 0)
        return false;
    sid.clear();
    for (size_t i = 0; i < cDigits; i += 2) {
        int high = HexDigit(digits[i]);
        int low = HexDigit(digits[i + 1]);
        if (high < 0 || low < 0)
            return false;
        // Two digits make one byte: 1 and F give 1 << 4 | 15 = 31.
        sid.push_back(static_cast<BYTE>(high << 4 | low));
    }
    // The system reads as many sub-authorities as the SID claims: the bytes
    // must hold exactly that many.
    return sid.size() >= kSidHeader && sid.size() == kSidHeader + 4u * sid[1] && ::IsValidSid(sid.data());
}

// LookupAccountSidW with buffers grown to the sizes the system reports.
bool LookupSid(const wchar_t* pszComputer, PSID pSid, std::wstring& strName, std::wstring& strDomain)
{
    DWORD cchName = 257, cchDomain = 16;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::vector<wchar_t> name(cchName + 1), domain(cchDomain + 1);
        // The call overwrites these copies with the sizes it needs, while the originals still tell
        // what was offered.
        DWORD cchNameIn = cchName, cchDomainIn = cchDomain;
        SID_NAME_USE use{};
        if (::LookupAccountSidW(pszComputer, pSid, name.data(), &cchNameIn, domain.data(), &cchDomainIn, &use)) {
            strName = name.data();
            strDomain = domain.data();
            return true;
        }
        // Another attempt makes sense only if a size grew; otherwise the same buffers would fail
        // again.
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || (cchNameIn <= cchName && cchDomainIn <= cchDomain))
            return false;
        // The larger value is kept, so a buffer that was already big enough does not shrink when
        // only the other one was short.
        cchName = std::max(cchName, cchNameIn);
        cchDomain = std::max(cchDomain, cchDomainIn);
    }
    return false;
}

} // namespace

DWORD AccountFromSidPath(const wchar_t* pwzPath, const wchar_t* pszComputer, std::wstring& strAccount)
{
    std::vector<BYTE> sid;
    if (!SidBytesOf(pwzPath, sid))
        return static_cast<DWORD>(E_UNEXPECTED);
    const wchar_t* pszLookup = pszComputer && *pszComputer ? pszComputer : nullptr;
    std::wstring strName, strDomain;
    if (!LookupSid(pszLookup, sid.data(), strName, strDomain))
        return corvel::LastFailureCode();
    // This is the computer running the code, not pszComputer: an account belonging to a remote
    // computer keeps that computer's name as its domain.
    wchar_t szComputer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD cchComputer = MAX_COMPUTERNAME_LENGTH + 1;
    if (!::GetComputerNameW(szComputer, &cchComputer))
        return corvel::LastFailureCode();
    // The computer running the plugin is "." (as the log-on right grant and
    // the service manager accept it).
    const wchar_t* pszDomain = ::lstrcmpiW(szComputer, strDomain.c_str()) == 0 ? L"." : strDomain.c_str();
    wchar_t szAccount[kMaxAccountName + 1] = {};
    FormatInserts(szAccount, kMaxAccountName + 1, L"%1\\%2", pszDomain, strName.c_str());
    strAccount = szAccount;
    return 0;
}

DWORD PickAccount(HWND hOwner, const wchar_t* pszComputer, std::wstring& strAccount)
{
    corvel::ComPtr<IDsObjectPicker> picker;
    HRESULT hr = ::CoCreateInstance(CLSID_DsObjectPicker, nullptr, CLSCTX_INPROC_SERVER, IID_IDsObjectPicker,
                                    picker.put_void());
    if (FAILED(hr))
        return static_cast<DWORD>(hr);

    DSOP_SCOPE_INIT_INFO scope{};
    scope.cbSize = sizeof(scope);
    scope.flType = DSOP_SCOPE_TYPE_TARGET_COMPUTER | DSOP_SCOPE_TYPE_UPLEVEL_JOINED_DOMAIN |
                   DSOP_SCOPE_TYPE_ENTERPRISE_DOMAIN;
    // Without the SID path flag the picker may return other path forms, which AccountFromSidPath
    // refuses.
    scope.flScope = DSOP_SCOPE_FLAG_STARTING_SCOPE | DSOP_SCOPE_FLAG_WANT_SID_PATH;
    scope.FilterFlags.Uplevel.flBothModes = DSOP_FILTER_USERS;
    scope.FilterFlags.flDownlevel = DSOP_DOWNLEVEL_FILTER_USERS;
    std::wstring computer = pszComputer ? pszComputer : L"";
    DSOP_INIT_INFO init{};
    init.cbSize = sizeof(init);
    init.pwzTargetComputer = computer.empty() ? nullptr : computer.c_str();
    init.cDsScopeInfos = 1;
    init.aDsScopeInfos = &scope;
    if (FAILED(picker->Initialize(&init)))
        return S_FALSE;
    corvel::ComPtr<IDataObject> data;
    // Compared with S_OK because a cancelled dialog returns S_FALSE, which a SUCCEEDED test would
    // let through.
    if (picker->InvokeDialog(hOwner, data.put()) != S_OK || !data)
        return S_FALSE;

    FORMATETC format{static_cast<CLIPFORMAT>(::RegisterClipboardFormatW(L"CFSTR_DSOP_DS_SELECTION_LIST")), nullptr,
                     DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    hr = data->GetData(&format, &medium);
    if (FAILED(hr))
        return static_cast<DWORD>(hr);
    // Stands when the memory cannot be locked or the list is empty.
    DWORD dwResult = static_cast<DWORD>(E_UNEXPECTED);
    if (auto* list = static_cast<const DS_SELECTION_LIST*>(::GlobalLock(medium.hGlobal))) {
        // The path lies inside the locked block, so it is converted before the unlock and release.
        if (list->cItems > 0)
            dwResult = AccountFromSidPath(list->aDsSelection[0].pwzADsPath, pszComputer, strAccount);
        ::GlobalUnlock(medium.hGlobal);
    }
    ::ReleaseStgMedium(&medium);
    return dwResult;
}
