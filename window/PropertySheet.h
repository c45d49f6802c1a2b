#pragma once
// A modal property sheet over pages of our window layer, with the platform's
// OK, Cancel and Apply buttons. Shown with the system's visual styles.
#include "window/PropertyPage.h"

#include <vector>

class CPropertySheet {
public:
    CPropertySheet() = default;
    CPropertySheet(const CPropertySheet&) = delete;
    CPropertySheet& operator=(const CPropertySheet&) = delete;

    // The pages in tab order; not owned, and they must outlive DoModal.
    void AddPage(CPropertyPage& page) { m_Pages.push_back(&page); }
    int GetPageCount() const noexcept { return static_cast<int>(m_Pages.size()); }

    // Shows the sheet modally on hOwner with exactly this caption, starting
    // on page nStartPage; the page templates come from hInstance. The
    // platform's result, -1 when the sheet could not be shown.
    INT_PTR DoModal(HINSTANCE hInstance, HWND hOwner, const wchar_t* pszCaption, UINT nStartPage = 0);

    // Closes the sheet a page belongs to as Cancel does: no page is applied.
    static void EndSheet(HWND hPage) noexcept;

private:
    std::vector<CPropertyPage*> m_Pages;
};
