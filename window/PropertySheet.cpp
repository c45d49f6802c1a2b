#include "window/PropertySheet.h"

#include "window/VisualStyles.h"

namespace {

using CreatePageFn = HPROPSHEETPAGE(WINAPI*)(LPCPROPSHEETPAGEW);
using DestroyPageFn = BOOL(WINAPI*)(HPROPSHEETPAGE);
using PropertySheetFn = INT_PTR(WINAPI*)(LPCPROPSHEETHEADERW);
using InitControlsFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);

// The sheet functions of the common controls the styles resolve to, else the
// ones the module imports.
struct SheetFunctions {
    CreatePageFn create = ::CreatePropertySheetPageW;
    DestroyPageFn destroy = ::DestroyPropertySheetPage;
    PropertySheetFn show = ::PropertySheetW;
    InitControlsFn init = ::InitCommonControlsEx;

    explicit SheetFunctions(HMODULE hComctl) noexcept
    {
        if (!hComctl)
            return;
        auto c = reinterpret_cast<CreatePageFn>(::GetProcAddress(hComctl, "CreatePropertySheetPageW"));
        auto d = reinterpret_cast<DestroyPageFn>(::GetProcAddress(hComctl, "DestroyPropertySheetPage"));
        auto s = reinterpret_cast<PropertySheetFn>(::GetProcAddress(hComctl, "PropertySheetW"));
        auto i = reinterpret_cast<InitControlsFn>(::GetProcAddress(hComctl, "InitCommonControlsEx"));
        if (c && d && s && i) {
            create = c;
            destroy = d;
            show = s;
            init = i;
        }
    }
};

} // namespace

INT_PTR CPropertySheet::DoModal(HINSTANCE hInstance, HWND hOwner, const wchar_t* pszCaption, UINT nStartPage)
{
    if (m_Pages.empty())
        return -1;
    CVisualStyles styles(hInstance);
    SheetFunctions sheet(styles.Comctl());
    // The pages' trees, lists, hot-key and progress fields.
    INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_WIN95_CLASSES};
    sheet.init(&classes);

    std::vector<HPROPSHEETPAGE> handles;
    handles.reserve(m_Pages.size());
    for (CPropertyPage* page : m_Pages) {
        PROPSHEETPAGEW description = page->Describe(hInstance);
        HPROPSHEETPAGE handle = sheet.create(&description);
        if (!handle) {
            // Pages not handed to a sheet are the caller's to destroy.
            DWORD dwError = ::GetLastError();
            for (HPROPSHEETPAGE created : handles)
                sheet.destroy(created);
            ::SetLastError(dwError);
            return -1;
        }
        handles.push_back(handle);
    }

    PROPSHEETHEADERW header{};
    header.dwSize = sizeof(header);
    // The caption as given, without the platform's "Properties for"; no
    // help of any kind.
    header.dwFlags = PSH_NOCONTEXTHELP;
    header.hwndParent = hOwner;
    header.hInstance = hInstance;
    header.pszCaption = pszCaption;
    header.nPages = static_cast<UINT>(handles.size());
    header.nStartPage = nStartPage < header.nPages ? nStartPage : 0;
    header.phpage = handles.data();
    // The sheet destroys the pages it was given, shown or not.
    return sheet.show(&header);
}

void CPropertySheet::EndSheet(HWND hPage) noexcept
{
    HWND hSheet = ::GetParent(hPage);
    if (hSheet)
        ::SendMessageW(hSheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
}
