#include "ui/SecurityEditor.h"

#include "platform/ErrorCode.h"
#include "platform/Handles.h"
#include "res/StringIds.h"
#include "ui/Strings.h"

#include <aclui.h>

#include <cstring>
#include <iterator>
#include <vector>

namespace {

using EditSecurityFn = BOOL(WINAPI*)(HWND, LPSECURITYINFO);

// {965FC360-16FF-11d0-91CB-00AA00BBB723}
constexpr GUID kIidSecurityInformation = {0x965fc360, 0x16ff, 0x11d0, {0x91, 0xcb, 0x00, 0xaa, 0x00, 0xbb, 0xb7, 0x23}};

struct RightEntry {
    DWORD dwMask;
    UINT uTextId;
    DWORD dwFlags;
};
// The rights the editor offers: Full control and the groups on the basic
// page, every single right on the advanced one.
constexpr RightEntry kRights[] = {
    {SERVICE_ALL_ACCESS, IDS_RIGHT_FULL, SI_ACCESS_GENERAL | SI_ACCESS_SPECIFIC},
    {SERVICE_QUERY_STATUS, IDS_RIGHT_QUERY_STATUS, SI_ACCESS_SPECIFIC},
    {SERVICE_QUERY_CONFIG, IDS_RIGHT_QUERY_CONFIG, SI_ACCESS_SPECIFIC},
    {SERVICE_ENUMERATE_DEPENDENTS, IDS_RIGHT_ENUM_DEPENDENTS, SI_ACCESS_SPECIFIC},
    {SERVICE_START, IDS_RIGHT_START, SI_ACCESS_GENERAL | SI_ACCESS_SPECIFIC},
    {SERVICE_STOP, IDS_RIGHT_STOP, SI_ACCESS_GENERAL | SI_ACCESS_SPECIFIC},
    {SERVICE_PAUSE_CONTINUE, IDS_RIGHT_PAUSE, SI_ACCESS_GENERAL | SI_ACCESS_SPECIFIC},
    {SERVICE_CHANGE_CONFIG, IDS_RIGHT_CHANGE_CONFIG, SI_ACCESS_GENERAL | SI_ACCESS_SPECIFIC},
    {SERVICE_INTERROGATE, IDS_RIGHT_INTERROGATE, SI_ACCESS_SPECIFIC},
    {SERVICE_USER_DEFINED_CONTROL, IDS_RIGHT_USER_CONTROL, SI_ACCESS_SPECIFIC},
    {READ_CONTROL, IDS_RIGHT_READ_CONTROL, SI_ACCESS_GENERAL | SI_ACCESS_SPECIFIC},
    {WRITE_DAC, IDS_RIGHT_WRITE_DAC, SI_ACCESS_SPECIFIC},
    {WRITE_OWNER, IDS_RIGHT_WRITE_OWNER, SI_ACCESS_SPECIFIC},
    {DELETE, IDS_RIGHT_DELETE, SI_ACCESS_SPECIFIC},
};

// The descriptor's part as SDDL (empty when it lacks it).
std::wstring PartOf(PSECURITY_DESCRIPTOR pSd, SECURITY_INFORMATION part)
{
    std::wstring text;
    if (corvel::SddlOf(pSd, part, text))
        text.clear();
    return text;
}

// The editor's view of one service: the editor holds it by reference count,
// the caller's frame owns it.
class CServiceSecurityInfo final : public ISecurityInformation {
public:
    CServiceSecurityInfo(const wchar_t* pszComputer, const std::wstring& object, corvel::SecurityBlock& block)
        : m_strComputer(pszComputer ? pszComputer : L""), m_strObject(object), m_block(block)
    {
        for (const RightEntry& right : kRights)
            m_names.push_back(LoadResString(right.uTextId));
        for (size_t i = 0; i < std::size(kRights); ++i)
            m_access.push_back({nullptr, kRights[i].dwMask, m_names[i].c_str(), kRights[i].dwFlags});
    }
    bool m_bChanged = false;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, kIidSecurityInformation)) {
            *ppv = static_cast<ISecurityInformation*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&m_nRefs)); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(::InterlockedDecrement(&m_nRefs)); }

    STDMETHODIMP GetObjectInformation(PSI_OBJECT_INFO pInfo) override
    {
        if (!pInfo)
            return E_POINTER;
        *pInfo = {};
        // A service's list inherits nothing and passes nothing on.
        pInfo->dwFlags = SI_EDIT_PERMS | SI_EDIT_OWNER | SI_ADVANCED | SI_NO_ACL_PROTECT | SI_NO_TREE_APPLY;
        pInfo->hInstance = ResourceInstance();
        pInfo->pszServerName = m_strComputer.empty() ? nullptr : const_cast<wchar_t*>(m_strComputer.c_str());
        pInfo->pszObjectName = const_cast<wchar_t*>(m_strObject.c_str());
        return S_OK;
    }
    STDMETHODIMP GetSecurity(SECURITY_INFORMATION, PSECURITY_DESCRIPTOR* ppSd, BOOL fDefault) override
    {
        if (!ppSd)
            return E_POINTER;
        *ppSd = nullptr;
        if (fDefault)
            return E_NOTIMPL;
        // The editor frees what it is given with LocalFree.
        HLOCAL copy = ::LocalAlloc(LMEM_FIXED, m_block.size());
        if (!copy)
            return E_OUTOFMEMORY;
        std::memcpy(copy, m_block.data(), m_block.size());
        *ppSd = copy;
        return S_OK;
    }
    STDMETHODIMP SetSecurity(SECURITY_INFORMATION parts, PSECURITY_DESCRIPTOR pSd) override
    {
        corvel::SecurityBlock merged;
        if (DWORD dwError = MergeDescriptor(m_block, pSd, parts, merged))
            return static_cast<HRESULT>(dwError);
        if (merged != m_block) {
            m_block = std::move(merged);
            m_bChanged = true;
        }
        return S_OK;
    }
    STDMETHODIMP GetAccessRights(const GUID*, DWORD, PSI_ACCESS* ppAccess, ULONG* pcAccesses,
                                 ULONG* piDefault) override
    {
        if (!ppAccess || !pcAccesses || !piDefault)
            return E_POINTER;
        *ppAccess = m_access.data();
        *pcAccesses = static_cast<ULONG>(m_access.size());
        *piDefault = 4; // Start
        return S_OK;
    }
    STDMETHODIMP MapGeneric(const GUID*, UCHAR*, ACCESS_MASK* pMask) override
    {
        if (!pMask)
            return E_POINTER;
        GENERIC_MAPPING mapping = corvel::ServiceMapping();
        ::MapGenericMask(pMask, &mapping);
        return S_OK;
    }
    STDMETHODIMP GetInheritTypes(PSI_INHERIT_TYPE*, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP PropertySheetPageCallback(HWND, UINT, SI_PAGE_TYPE) override { return S_OK; }

private:
    LONG m_nRefs = 1;
    std::wstring m_strComputer;
    std::wstring m_strObject;
    corvel::SecurityBlock& m_block;
    std::vector<std::wstring> m_names;
    std::vector<SI_ACCESS> m_access;
};

} // namespace

bool HasSecurityEditor()
{
    corvel::UniqueLibrary aclui(::LoadLibraryW(L"aclui.dll"));
    return aclui && ::GetProcAddress(aclui.get(), "EditSecurity");
}

bool EditServiceSecurity(HWND hOwner, const wchar_t* pszComputer, const std::wstring& object,
                         corvel::SecurityBlock& block, bool& bChanged)
{
    bChanged = false;
    corvel::UniqueLibrary aclui(::LoadLibraryW(L"aclui.dll"));
    auto pEdit = aclui ? reinterpret_cast<EditSecurityFn>(::GetProcAddress(aclui.get(), "EditSecurity")) : nullptr;
    if (!pEdit)
        return false;
    CServiceSecurityInfo info(pszComputer, object, block);
    pEdit(hOwner, &info);
    bChanged = info.m_bChanged;
    return true;
}

DWORD MergeDescriptor(const corvel::SecurityBlock& current, PSECURITY_DESCRIPTOR pNew, SECURITY_INFORMATION parts,
                      corvel::SecurityBlock& merged)
{
    if (!pNew || !::IsValidSecurityDescriptor(pNew))
        return corvel::ErrorFromWin32(ERROR_INVALID_SECURITY_DESCR);
    auto* pCurrent = current.empty() ? nullptr : const_cast<BYTE*>(current.data());
    std::wstring sddl = PartOf((parts & OWNER_SECURITY_INFORMATION) ? pNew : pCurrent, OWNER_SECURITY_INFORMATION) +
                        PartOf((parts & DACL_SECURITY_INFORMATION) ? pNew : pCurrent, DACL_SECURITY_INFORMATION);
    return corvel::DescriptorFromSddl(sddl, merged);
}
