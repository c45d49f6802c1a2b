/*
 * Copies the clipboard's contents when the object is made and puts them back when it is destroyed,
 * so that code in between can use the clipboard for itself. Restoring happens only after a
 * complete copy; otherwise the clipboard stays as that code left it. Each copied handle belongs to
 * the item list until SetClipboardData accepts it.
 */
#include "host/ClipboardKeeper.h"

#include <cstring>

namespace corvel {

namespace {

// Another program may hold the clipboard open for a moment.
bool OpenWithRetry(HWND hOwner) noexcept
{
    // Ten tries with 10 ms after each, so a caller waits about 100 ms before giving up.
    for (int i = 0; i < 10; ++i) {
        if (::OpenClipboard(hOwner))
            return true;
        ::Sleep(10);
    }
    return false;
}

bool IsEnhMetaFile(UINT uFormat) noexcept { return uFormat == CF_ENHMETAFILE || uFormat == CF_DSPENHMETAFILE; }

// Data that is a GDI object, a metafile picture (which holds a handle) or
// private to its owner, which the clipboard does not even free.
bool IsOtherHandle(UINT uFormat) noexcept
{
    switch (uFormat) {
    case CF_BITMAP:
    case CF_DSPBITMAP:
    case CF_PALETTE:
    case CF_METAFILEPICT:
    case CF_DSPMETAFILEPICT:
    case CF_OWNERDISPLAY:
        return true;
    default:
        return (uFormat >= CF_PRIVATEFIRST && uFormat <= CF_PRIVATELAST) ||
               (uFormat >= CF_GDIOBJFIRST && uFormat <= CF_GDIOBJLAST);
    }
}

HANDLE CopyGlobal(HANDLE hData) noexcept
{
    // Also 0 for a handle that is no global memory block; Save then treats the format as one it
    // could not copy.
    SIZE_T cb = ::GlobalSize(hData);
    if (cb == 0)
        return nullptr;
    const void* pSource = ::GlobalLock(hData);
    if (!pSource)
        return nullptr;
    // SetClipboardData needs movable memory, and Restore hands over this very block.
    HGLOBAL hCopy = ::GlobalAlloc(GMEM_MOVEABLE, cb);
    void* pTarget = hCopy ? ::GlobalLock(hCopy) : nullptr;
    if (pTarget) {
        std::memcpy(pTarget, pSource, cb);
        ::GlobalUnlock(hCopy);
    } else if (hCopy) {
        ::GlobalFree(hCopy);
        hCopy = nullptr;
    }
    ::GlobalUnlock(hData);
    return hCopy;
}

void FreeData(UINT uFormat, HANDLE hData) noexcept
{
    if (IsEnhMetaFile(uFormat))
        ::DeleteEnhMetaFile(static_cast<HENHMETAFILE>(hData));
    else
        ::GlobalFree(hData);
}

} // namespace

CClipboardKeeper::CClipboardKeeper(HWND hOwner) : m_hOwner(hOwner)
{
    try {
        Save();
    } catch (...) {
        FreeItems();
        m_bSaved = false;
    }
}

CClipboardKeeper::~CClipboardKeeper()
{
    if (m_bSaved)
        Restore();
    FreeItems();
}

void CClipboardKeeper::Save()
{
    if (!OpenWithRetry(m_hOwner))
        return;
    bool bComplete = true;
    // Formats are listed in the order they were placed, which tells readers the preferred one.
    // Restore keeps that order.
    for (UINT uFormat = ::EnumClipboardFormats(0); uFormat; uFormat = ::EnumClipboardFormats(uFormat)) {
        if (IsOtherHandle(uFormat))
            continue;
        // The handle stays the clipboard's, so it is copied before CloseClipboard and not freed. A
        // format that gives no data is skipped without making the copy incomplete.
        HANDLE hData = ::GetClipboardData(uFormat);
        if (!hData)
            continue;
        HANDLE hCopy = IsEnhMetaFile(uFormat)
                           ? static_cast<HANDLE>(::CopyEnhMetaFileW(static_cast<HENHMETAFILE>(hData), nullptr))
                           : CopyGlobal(hData);
        if (!hCopy) {
            // Out of memory: better the names left on the clipboard than
            // half of what the user had.
            bComplete = false;
            break;
        }
        try {
            m_Items.push_back({uFormat, hCopy});
        } catch (...) {
            // The list has not taken the copy, so FreeItems would miss it.
            FreeData(uFormat, hCopy);
            bComplete = false;
            break;
        }
    }
    ::CloseClipboard();
    if (!bComplete)
        FreeItems();
    // An empty clipboard counts as complete too: Restore then empties it again.
    m_bSaved = bComplete;
}

void CClipboardKeeper::Restore() noexcept
{
    if (!OpenWithRetry(m_hOwner))
        return;
    ::EmptyClipboard();
    for (Item& item : m_Items) {
        // Handed over: the clipboard owns what it took.
        if (::SetClipboardData(item.uFormat, item.hData))
            item.hData = nullptr;
    }
    ::CloseClipboard();
}

void CClipboardKeeper::FreeItems() noexcept
{
    // Handles the clipboard accepted are null by now; freeing them here would destroy data it
    // owns.
    for (const Item& item : m_Items) {
        if (item.hData)
            FreeData(item.uFormat, item.hData);
    }
    m_Items.clear();
}

} // namespace corvel
