#pragma once
// The Dependencies page: above, the services this one depends on, to any
// depth; below, the services that depend on it, one level read at each first
// expansion. Read-only: it changes nothing and is never marked changed.
#include "ui/ServicePage.h"

#include <commctrl.h>
#include <deque>
#include <string>
#include <vector>

class CDependenciesPage : public CServicePage {
public:
    enum : int { kIdDependsOnLabel = 1013, kIdUpperTree = 1014, kIdLowerTree = 1015, kIdNeededByLabel = 1016 };
    // Indexes in the image list.
    enum : int { kImageNoDependencies = 0, kImageService = 1, kImageRunning = 2, kImageStopped = 3 };

    explicit CDependenciesPage(CServiceInfo* pService);
    ~CDependenciesPage() override;

    // The four entry icons, shared by both trees; the page destroys it.
    HIMAGELIST m_hImageList = nullptr;

protected:
    BOOL OnInitDialog() override;
    BOOL OnNotify(int nId, NMHDR* pHeader, LRESULT& lResult) override;

private:
    using Path = std::vector<std::wstring>;

    void CreateImageList();
    void FillUpperTree(SC_HANDLE hManager);
    void InsertRequired(SC_HANDLE hManager, HTREEITEM hParent, const wchar_t* pszDependencies, Path& path);
    void InsertRequiredService(SC_HANDLE hManager, HTREEITEM hParent, const wchar_t* pszName, Path& path);
    // The direct dependents of a service under the parent entry, sorted by
    // text; false when none was inserted.
    bool InsertDependents(SC_HANDLE hManager, HTREEITEM hParent, const wchar_t* pszName);
    void OnExpanding(const NMTREEVIEWW& notice);
    HTREEITEM InsertEntry(int nTree, HTREEITEM hParent, HTREEITEM hAfter, const wchar_t* pszText, int nImage,
                          const std::wstring* pName);

    // The service names the lower tree's entries carry; released with the page.
    std::deque<std::wstring> m_Names;
};
