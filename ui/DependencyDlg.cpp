// The confirmation dialog: the services to start or stop first, and Yes or No.
#include "ui/DependencyDlg.h"

#include "res/StringIds.h"
#include "res/resource.h"
#include "service/ServiceManager.h"
#include "ui/Strings.h"
#include "window/IconSize.h"

namespace {

HIMAGELIST CreateServiceImages()
{
    // The system's size, from the sizes the icon holds.
    const int nSize = corvel::SmallIconSize();
    HIMAGELIST hImages = ::ImageList_Create(nSize, nSize, ILC_COLOR32 | ILC_MASK, 1, 1);
    if (!hImages)
        return nullptr;
    auto hIcon = static_cast<HICON>(::LoadImageW(ResourceInstance(), MAKEINTRESOURCEW(IDI_SERVICE_BASE), IMAGE_ICON,
                                                 nSize, nSize, LR_DEFAULTCOLOR));
    if (hIcon) {
        ::ImageList_AddIcon(hImages, hIcon);
        ::DestroyIcon(hIcon);
    }
    return hImages;
}

void InsertItemAtTop(HWND hList, const wchar_t* pszText)
{
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = 0;
    item.pszText = const_cast<wchar_t*>(pszText);
    item.iImage = 0;
    ::SendMessageW(hList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

} // namespace

BOOL CDependencyDlg::OnInitDialog()
{
    CenterWindow(::GetWindow(m_hWnd, GW_OWNER));

    HWND hList = GetDlgItem(kIdList);
    // The list view destroys the image list with itself.
    m_hImageList = CreateServiceImages();
    if (m_hImageList)
        ::SendMessageW(hList, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(m_hImageList));

    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    ::SendMessageW(hList, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    ::SendMessageW(hList, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE);

    // Each item goes on top: the list shows the services in the reverse of
    // the order they are acted on. The query gives each its display name,
    // which the progress window later shows too.
    {
        CManagerSession session(GENERIC_READ);
        for (CServiceInfo& service : m_List) {
            if (session)
                service.QueryConfig(session.Handle());
            InsertItemAtTop(hList, service.m_strDisplayName.c_str());
        }
    }
    ::SendMessageW(hList, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE);

    SetDlgItemText(kIdInfo,
                   FormatResString(m_bStart ? IDS_WHEN_STARTS : IDS_WHEN_STOPS, m_strServiceName.c_str()).c_str());
    SetDlgItemText(kIdQuestion, LoadResString(m_bStart ? IDS_ASK_START : IDS_ASK_STOP).c_str());
    // The focus starts on the default button, as in a message box.
    ::SetFocus(GetDlgItem(IDYES));
    return FALSE;
}

BOOL CDependencyDlg::OnCommand(WORD wId, WORD, HWND)
{
    switch (wId) {
    case IDYES:
    case IDNO:
        EndDialog(wId);
        return TRUE;
    case IDCANCEL:
        // Esc and the close box: the dialog has no Cancel, and No is the
        // answer that changes nothing.
        EndDialog(IDNO);
        return TRUE;
    case IDOK:
        // No button has this id (Enter presses the default button, Yes): it
        // answers nothing.
        return TRUE;
    default:
        return FALSE;
    }
}
