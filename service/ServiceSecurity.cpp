#include "service/ServiceSecurity.h"

#include "platform/ErrorCode.h"
#include "platform/Handles.h"
#include "platform/HeapBuffer.h"
#include "service/GrowingQuery.h"
#include "service/ServiceConfig2W.h"

namespace corvel {

namespace {

// A descriptor the call reported as written: it must be a valid one, and
// no longer than the block.
DWORD Take(const HeapBuffer& buffer, SecurityBlock& block)
{
    auto* pSd = static_cast<PSECURITY_DESCRIPTOR>(buffer.get());
    if (!pSd || buffer.size() < sizeof(SECURITY_DESCRIPTOR_RELATIVE) || !::IsValidSecurityDescriptor(pSd))
        return ErrorFromWin32(ERROR_INVALID_SECURITY_DESCR);
    DWORD length = ::GetSecurityDescriptorLength(pSd);
    if (length == 0 || length > buffer.size())
        return ErrorFromWin32(ERROR_INVALID_SECURITY_DESCR);
    const auto* p = static_cast<const BYTE*>(buffer.get());
    block.assign(p, p + length);
    return 0;
}

std::wstring PartText(const SecurityBlock& block, SECURITY_INFORMATION part)
{
    std::wstring text;
    if (SddlFromDescriptor(block, part, text))
        text.clear();
    return text;
}

} // namespace

DWORD ReadServiceSecurity(SC_HANDLE hService, SECURITY_INFORMATION what, SecurityBlock& block)
{
    HeapBuffer buffer;
    if (!buffer.grow(256))
        return ErrorFromWin32(ERROR_NOT_ENOUGH_MEMORY);
    bool bRead = GrowingQuery(buffer, [&](void* p, DWORD size, DWORD* needed) {
        return ::QueryServiceObjectSecurity(hService, what, p, size, needed);
    });
    if (!bRead)
        return LastFailureCode();
    return Take(buffer, block);
}

DWORD QueryServiceSecurity(SC_HANDLE hManager, const wchar_t* pszService, SecurityBlock& block)
{
    DWORD dwResult = 0;
    DWORD dwOpen = WithServiceW(hManager, pszService, READ_CONTROL, [&](SC_HANDLE hService) {
        dwResult = ReadServiceSecurity(hService, kOwnerAndAccess, block);
        return TRUE;
    });
    return dwOpen ? dwOpen : dwResult;
}

SECURITY_INFORMATION ChangedParts(const SecurityBlock& before, const SecurityBlock& after)
{
    SECURITY_INFORMATION parts = 0;
    if (after.empty())
        return parts;
    std::wstring ownerAfter = PartText(after, OWNER_SECURITY_INFORMATION);
    // A descriptor without an owner leaves the owner as it is.
    if (ownerAfter.size() > 2 && ownerAfter != PartText(before, OWNER_SECURITY_INFORMATION))
        parts |= OWNER_SECURITY_INFORMATION;
    if (PartText(after, DACL_SECURITY_INFORMATION) != PartText(before, DACL_SECURITY_INFORMATION))
        parts |= DACL_SECURITY_INFORMATION;
    return parts;
}

DWORD ChangeServiceSecurity(SC_HANDLE hManager, const wchar_t* pszService, const SecurityBlock& before,
                            const SecurityBlock& after)
{
    SECURITY_INFORMATION parts = ChangedParts(before, after);
    if (!parts)
        return 0;
    DWORD access = ((parts & DACL_SECURITY_INFORMATION) ? WRITE_DAC : 0) |
                   ((parts & OWNER_SECURITY_INFORMATION) ? WRITE_OWNER : 0);
    SecurityBlock copy = after;
    return WithServiceW(hManager, pszService, access, [&](SC_HANDLE hService) {
        return ::SetServiceObjectSecurity(hService, parts, copy.data());
    });
}

DWORD ReadFileSecurity(const std::wstring& path, SecurityBlock& block)
{
    HeapBuffer buffer;
    if (!buffer.grow(512))
        return ErrorFromWin32(ERROR_NOT_ENOUGH_MEMORY);
    bool bRead = GrowingQuery(buffer, [&](void* p, DWORD size, DWORD* needed) {
        return ::GetFileSecurityW(path.c_str(), kOwnerAndAccess, p, size, needed);
    });
    if (!bRead)
        return LastFailureCode();
    return Take(buffer, block);
}

} // namespace corvel
