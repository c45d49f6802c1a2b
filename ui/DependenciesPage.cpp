#include "ui/DependenciesPage.h"

#include "platform/ScopeExit.h"
#include "plugin/ServicePlugin.h"
#include "res/StringIds.h"
#include "res/resource.h"
#include "service/ServiceManager.h"
#include "service/ServicePath.h"
#include "ui/LabelText.h"
#include "ui/Strings.h"
#include "window/IconSize.h"

#include <cwchar>

namespace {

int ImageOfState(DWORD dwState) noexcept
{
    switch (dwState) {
    case SERVICE_RUNNING: return CDependenciesPage::kImageRunning;
    case SERVICE_STOPPED: return CDependenciesPage::kImageStopped;
    default: return CDependenciesPage::kImageService;
    }
}

void AddResourceIcon(HIMAGELIST hImages, WORD wId, int nSize)
{
    corvel::UniqueIcon icon(static_cast<HICON>(::LoadImageW(ResourceInstance(), MAKEINTRESOURCEW(wId), IMAGE_ICON,
                                                            nSize, nSize, LR_DEFAULTCOLOR)));
    // An icon that cannot be loaded keeps its place: the indexes stay.
    if (!icon || ::ImageList_AddIcon(hImages, icon.get()) < 0)
        ::ImageList_AddMasked(hImages, nullptr, 0);
}

void AddStateIcon(HIMAGELIST hImages, DWORD dwState, int nSize)
{
    HICON hIcon = nullptr;
    corvel::UniqueIcon owned;
    if (nSize == 16) {
        CServiceInfo record;
        record.m_dwCurrentState = dwState;
        // The plugin's own icon, shared with the panel; the list keeps a copy.
        hIcon = g_Plugin.GetStateIcon(&record);
    } else {
        // The same icon drawn for this size.
        owned.reset(g_Plugin.ComposeStateIcon(dwState == SERVICE_RUNNING ? IDI_BADGE_RUNNING : IDI_BADGE_STOPPED,
                                              nSize));
        hIcon = owned.get();
    }
    if (!hIcon || ::ImageList_AddIcon(hImages, hIcon) < 0)
        AddResourceIcon(hImages, IDI_SERVICE_BASE, nSize);
}

// Whether a service's dependency list names the service, or a load order
// group ("+Group") the service belongs to.
bool NamesService(const wchar_t* pszDependencies, const wchar_t* pszName, const wchar_t* pszGroup) noexcept
{
    for (const wchar_t* p = pszDependencies; p && *p; p += std::wcslen(p) + 1) {
        if (::lstrcmpiW(p, pszName) == 0)
            return true;
        if (p[0] == L'+' && pszGroup && *pszGroup && ::lstrcmpiW(p + 1, pszGroup) == 0)
            return true;
    }
    return false;
}

} // namespace

CDependenciesPage::CDependenciesPage(CServiceInfo* pService) : CServicePage(IDD_DEPENDENCIES_PAGE, pService) {}

CDependenciesPage::~CDependenciesPage()
{
    // Tree views never destroy the image lists they are given.
    if (m_hImageList)
        ::ImageList_Destroy(m_hImageList);
}

void CDependenciesPage::CreateImageList()
{
    const int nSize = corvel::SmallIconSize();
    m_hImageList = ::ImageList_Create(nSize, nSize, ILC_MASK | ILC_COLOR32, 0, 1);
    if (!m_hImageList)
        return;
    AddResourceIcon(m_hImageList, IDI_NODEPS, nSize);
    AddResourceIcon(m_hImageList, IDI_SERVICE_BASE, nSize);
    AddStateIcon(m_hImageList, SERVICE_RUNNING, nSize);
    AddStateIcon(m_hImageList, SERVICE_STOPPED, nSize);
}

BOOL CDependenciesPage::OnInitDialog()
{
    LocalizeDialog(m_hWnd);
    CreateImageList();
    SendDlgItemMessage(kIdUpperTree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(m_hImageList));
    const wchar_t* pszService = m_pService ? m_pService->m_strName.c_str() : L"";
    {
        CManagerSession session(GENERIC_READ);
        SC_HANDLE hManager = session ? session.Handle() : nullptr;
        if (hManager)
            FillUpperTree(hManager);
        SendDlgItemMessage(kIdLowerTree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(m_hImageList));
        if (!hManager || !InsertDependents(hManager, TVI_ROOT, pszService))
            InsertEntry(kIdLowerTree, TVI_ROOT, TVI_LAST, LoadResString(IDS_NO_DEPENDENCIES).c_str(),
                        kImageNoDependencies, nullptr);
    }
    const std::wstring strDisplayName = LabelLiteral(m_pService ? m_pService->m_strDisplayName.c_str() : L"");
    SetDlgItemFormat(m_hWnd, kIdDependsOnLabel, strDisplayName);
    SetDlgItemFormat(m_hWnd, kIdNeededByLabel, strDisplayName);
    return TRUE;
}

void CDependenciesPage::FillUpperTree(SC_HANDLE hManager)
{
    if (!m_pService)
        return;
    // A configuration that cannot be read leaves the tree empty.
    QUERY_SERVICE_CONFIGW* pConfig = QueryRawConfig(hManager, m_pService->m_strName.c_str());
    if (!pConfig)
        return;
    corvel::ScopeExit freeConfig([pConfig] { FreeRawConfig(pConfig); });
    if (!pConfig->lpDependencies || !*pConfig->lpDependencies) {
        InsertEntry(kIdUpperTree, TVI_ROOT, TVI_LAST, LoadResString(IDS_NO_DEPENDENCIES).c_str(),
                    kImageNoDependencies, nullptr);
        return;
    }
    Path path{m_pService->m_strName};
    InsertRequired(hManager, TVI_ROOT, pConfig->lpDependencies, path);
}

void CDependenciesPage::InsertRequired(SC_HANDLE hManager, HTREEITEM hParent, const wchar_t* pszDependencies,
                                       Path& path)
{
    for (const wchar_t* p = pszDependencies; p && *p; p += std::wcslen(p) + 1)
        InsertRequiredService(hManager, hParent, p, path);
}

void CDependenciesPage::InsertRequiredService(SC_HANDLE hManager, HTREEITEM hParent, const wchar_t* pszName, Path& path)
{
    // A load order group, a missing service or one we may not read: left out.
    QUERY_SERVICE_CONFIGW* pConfig = QueryRawConfig(hManager, pszName);
    if (!pConfig)
        return;
    corvel::ScopeExit freeConfig([pConfig] { FreeRawConfig(pConfig); });
    CServiceInfo record(pszName);
    record.RefreshStatus(hManager);
    HTREEITEM hItem = InsertEntry(kIdUpperTree, hParent, TVI_LAST, pConfig->lpDisplayName ? pConfig->lpDisplayName : L"",
                                  ImageOfState(record.m_dwCurrentState), nullptr);
    // A service already on the path is shown but not entered again: a cycle
    // would otherwise fill the tree without end.
    if (!hItem || corvel::IsOnPath(path, pszName))
        return;
    path.emplace_back(pszName);
    corvel::ScopeExit leave([&path] { path.pop_back(); });
    InsertRequired(hManager, hItem, pConfig->lpDependencies, path);
}

bool CDependenciesPage::InsertDependents(SC_HANDLE hManager, HTREEITEM hParent, const wchar_t* pszName)
{
    std::vector<CServiceInfo> dependents;
    if (!g_ServiceManager.EnumDependents(pszName, dependents))
        return false;
    // The service manager names indirect dependents too: an entry shows only
    // those that name this service (or its load order group) themselves;
    // the others appear when their own parent is expanded.
    std::wstring strGroup;
    if (QUERY_SERVICE_CONFIGW* pOwn = QueryRawConfig(hManager, pszName)) {
        strGroup = pOwn->lpLoadOrderGroup ? pOwn->lpLoadOrderGroup : L"";
        FreeRawConfig(pOwn);
    }
    bool bInserted = false;
    for (CServiceInfo& dependent : dependents) {
        if (QUERY_SERVICE_CONFIGW* pConfig = QueryRawConfig(hManager, dependent.m_strName.c_str())) {
            bool bDirect = NamesService(pConfig->lpDependencies, pszName, strGroup.c_str());
            FreeRawConfig(pConfig);
            if (!bDirect)
                continue;
        }
        // A status that cannot be read keeps the enumeration's.
        dependent.RefreshStatus(hManager);
        m_Names.push_back(dependent.m_strName);
        if (InsertEntry(kIdLowerTree, hParent, TVI_SORT, dependent.m_strDisplayName.c_str(),
                        ImageOfState(dependent.m_dwCurrentState), &m_Names.back()))
            bInserted = true;
    }
    return bInserted;
}

HTREEITEM CDependenciesPage::InsertEntry(int nTree, HTREEITEM hParent, HTREEITEM hAfter, const wchar_t* pszText,
                                         int nImage, const std::wstring* pName)
{
    TVINSERTSTRUCTW insert{};
    insert.hParent = hParent;
    insert.hInsertAfter = hAfter;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = const_cast<wchar_t*>(pszText);
    insert.item.iImage = nImage;
    insert.item.iSelectedImage = nImage;
    if (pName) {
        // Whether it has children is asked when it is drawn; the answer is
        // yes until its first expansion has read them.
        insert.item.mask |= TVIF_PARAM | TVIF_CHILDREN;
        insert.item.lParam = reinterpret_cast<LPARAM>(pName);
        insert.item.cChildren = I_CHILDRENCALLBACK;
    }
    return reinterpret_cast<HTREEITEM>(
        SendDlgItemMessage(nTree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

BOOL CDependenciesPage::OnNotify(int, NMHDR* pHeader, LRESULT& lResult)
{
    if (!pHeader || pHeader->idFrom != static_cast<UINT_PTR>(kIdLowerTree))
        return FALSE;
    switch (pHeader->code) {
    case TVN_GETDISPINFOA:
    case TVN_GETDISPINFOW: {
        // The item part of both forms has the same layout but for the text.
        auto* pInfo = reinterpret_cast<NMTVDISPINFOW*>(pHeader);
        if (pInfo->item.mask & TVIF_CHILDREN)
            pInfo->item.cChildren = 1;
        lResult = 0;
        return TRUE;
    }
    case TVN_ITEMEXPANDINGA:
    case TVN_ITEMEXPANDINGW:
        OnExpanding(*reinterpret_cast<NMTREEVIEWW*>(pHeader));
        // The expansion proceeds.
        lResult = FALSE;
        return TRUE;
    default: return FALSE;
    }
}

void CDependenciesPage::OnExpanding(const NMTREEVIEWW& notice)
{
    // The low bits are the action (collapse, expand, toggle).
    if ((notice.action & 0x0003) != TVE_EXPAND || !notice.itemNew.hItem)
        return;
    HWND hTree = GetDlgItem(kIdLowerTree);
    TVITEMW item{};
    item.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    item.hItem = notice.itemNew.hItem;
    item.stateMask = TVIS_EXPANDEDONCE;
    if (!::SendMessageW(hTree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
        return;
    auto* pName = reinterpret_cast<const std::wstring*>(item.lParam);
    if ((item.state & TVIS_EXPANDEDONCE) || !pName)
        return;
    bool bInserted = false;
    {
        CManagerSession session(GENERIC_READ);
        if (session)
            bInserted = InsertDependents(session.Handle(), item.hItem, pName->c_str());
    }
    TVITEMW update{};
    update.mask = TVIF_HANDLE | TVIF_STATE | TVIF_CHILDREN;
    update.hItem = item.hItem;
    update.state = TVIS_EXPANDEDONCE;
    update.stateMask = TVIS_EXPANDEDONCE;
    update.cChildren = bInserted ? 1 : 0;
    ::SendMessageW(hTree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&update));
}
