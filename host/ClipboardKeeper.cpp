#include "host/ClipboardKeeper.h"

#include "host/KeptDataObject.h"
#include "platform/ComPtr.h"

#include <ole2.h>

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

// How long an owner in another thread may take to answer at all before it
// is taken for hung and asked for nothing.
constexpr UINT kOwnerAnswerMs = 1000;

bool OwnerAnswers() noexcept
{
    HWND hOwner = ::GetClipboardOwner();
    if (!hOwner || ::GetWindowThreadProcessId(hOwner, nullptr) == ::GetCurrentThreadId())
        return true;
    DWORD_PTR result = 0;
    return ::SendMessageTimeoutW(hOwner, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, kOwnerAnswerMs, &result) != 0;
}

// OLE's clipboard puts this format beside the data of every object it was
// given: the owner offered a data object.
bool OfferedAsDataObject() noexcept
{
    const UINT uPrivate = ::RegisterClipboardFormatW(L"Ole Private Data");
    return uPrivate && ::IsClipboardFormatAvailable(uPrivate);
}

// OLE on this thread for as long as it lives: a first initialisation is
// kept (undoing it would render the clipboard's formats), a further one is
// undone at once.
bool OleOnThisThread() noexcept
{
    HRESULT hr = ::OleInitialize(nullptr);
    if (hr == S_FALSE)
        ::OleUninitialize();
    return SUCCEEDED(hr);
}

bool IsEnhMetaFile(UINT uFormat) noexcept { return uFormat == CF_ENHMETAFILE || uFormat == CF_DSPENHMETAFILE; }
bool IsMetaFilePict(UINT uFormat) noexcept { return uFormat == CF_METAFILEPICT || uFormat == CF_DSPMETAFILEPICT; }
bool IsBitmap(UINT uFormat) noexcept { return uFormat == CF_BITMAP || uFormat == CF_DSPBITMAP; }

// Data private to its owner (which the clipboard does not even free), drawn
// by the owner, or a GDI object of a kind not known here.
bool IsUncopyable(UINT uFormat) noexcept
{
    return uFormat == CF_OWNERDISPLAY || (uFormat >= CF_PRIVATEFIRST && uFormat <= CF_PRIVATELAST) ||
           (uFormat >= CF_GDIOBJFIRST && uFormat <= CF_GDIOBJLAST);
}

enum class Copied { Done, Skipped, OutOfMemory };

// A block of global memory of any size, zero bytes too.
Copied CopyGlobal(HANDLE hData, HANDLE& hCopy) noexcept
{
    hCopy = nullptr;
    // Some programs put other handles under registered formats.
    if (::GlobalFlags(hData) == GMEM_INVALID_HANDLE)
        return Copied::Skipped;
    const SIZE_T cb = ::GlobalSize(hData);
    HGLOBAL hNew = ::GlobalAlloc(GMEM_MOVEABLE, cb);
    if (!hNew)
        return Copied::OutOfMemory;
    if (cb) {
        const void* pSource = ::GlobalLock(hData);
        void* pTarget = pSource ? ::GlobalLock(hNew) : nullptr;
        if (pTarget) {
            std::memcpy(pTarget, pSource, cb);
            ::GlobalUnlock(hNew);
        }
        if (pSource)
            ::GlobalUnlock(hData);
        if (!pTarget) {
            ::GlobalFree(hNew);
            return pSource ? Copied::OutOfMemory : Copied::Skipped;
        }
    }
    hCopy = hNew;
    return Copied::Done;
}

Copied CopyMetaFilePict(HANDLE hData, HANDLE& hCopy) noexcept
{
    if (::GlobalSize(hData) < sizeof(METAFILEPICT))
        return CopyGlobal(hData, hCopy);
    Copied copied = CopyGlobal(hData, hCopy);
    if (copied != Copied::Done)
        return copied;
    auto* picture = static_cast<METAFILEPICT*>(::GlobalLock(hCopy));
    HMETAFILE hMeta = picture ? ::CopyMetaFileW(picture->hMF, nullptr) : nullptr;
    if (picture) {
        picture->hMF = hMeta;
        ::GlobalUnlock(hCopy);
    }
    if (!hMeta) {
        ::GlobalFree(hCopy);
        hCopy = nullptr;
        return Copied::Skipped;
    }
    return Copied::Done;
}

HPALETTE CopyPalette(HPALETTE hPalette) noexcept
{
    WORD count = 0;
    if (!::GetObjectW(hPalette, sizeof(count), &count) || count == 0)
        return nullptr;
    std::vector<BYTE> block;
    try {
        block.resize(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
    } catch (...) {
        return nullptr;
    }
    auto* logical = reinterpret_cast<LOGPALETTE*>(block.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = static_cast<WORD>(::GetPaletteEntries(hPalette, 0, count, logical->palPalEntry));
    return logical->palNumEntries ? ::CreatePalette(logical) : nullptr;
}

Copied CopyData(UINT uFormat, HANDLE hData, HANDLE& hCopy) noexcept
{
    hCopy = nullptr;
    if (IsEnhMetaFile(uFormat))
        hCopy = ::CopyEnhMetaFileW(static_cast<HENHMETAFILE>(hData), nullptr);
    else if (IsBitmap(uFormat))
        hCopy = ::CopyImage(hData, IMAGE_BITMAP, 0, 0, 0);
    else if (uFormat == CF_PALETTE)
        hCopy = CopyPalette(static_cast<HPALETTE>(hData));
    else if (IsMetaFilePict(uFormat))
        return CopyMetaFilePict(hData, hCopy);
    else
        return CopyGlobal(hData, hCopy);
    return hCopy ? Copied::Done : Copied::Skipped;
}

void FreeData(UINT uFormat, HANDLE hData) noexcept
{
    if (IsEnhMetaFile(uFormat)) {
        ::DeleteEnhMetaFile(static_cast<HENHMETAFILE>(hData));
    } else if (IsBitmap(uFormat) || uFormat == CF_PALETTE) {
        ::DeleteObject(hData);
    } else if (IsMetaFilePict(uFormat)) {
        if (auto* picture = static_cast<METAFILEPICT*>(::GlobalLock(hData))) {
            ::DeleteMetaFile(picture->hMF);
            ::GlobalUnlock(hData);
        }
        ::GlobalFree(hData);
    } else {
        ::GlobalFree(hData);
    }
}

bool PutDword(const wchar_t* pszFormat, DWORD dwValue) noexcept
{
    const UINT uFormat = ::RegisterClipboardFormatW(pszFormat);
    HGLOBAL h = uFormat ? ::GlobalAlloc(GMEM_MOVEABLE, sizeof(DWORD)) : nullptr;
    void* p = h ? ::GlobalLock(h) : nullptr;
    if (!p) {
        if (h)
            ::GlobalFree(h);
        return false;
    }
    std::memcpy(p, &dwValue, sizeof(dwValue));
    ::GlobalUnlock(h);
    if (::SetClipboardData(uFormat, h))
        return true;
    ::GlobalFree(h);
    return false;
}

} // namespace

CClipboardKeeper::CClipboardKeeper(HWND hOwner) : m_hOwner(hOwner)
{
    try {
        if (!SaveDataObject())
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

bool CClipboardKeeper::SaveDataObject() noexcept
{
    if (!OfferedAsDataObject() || !OleOnThisThread())
        return false;
    ComPtr<IDataObject> snapshot;
    if (FAILED(::OleGetClipboard(snapshot.put())) || !snapshot)
        return false;
    if (FAILED(CreateKeptDataObject(snapshot.get(), &m_pDataObject)) || !m_pDataObject)
        return false;
    m_bSaved = true;
    return true;
}

void CClipboardKeeper::Save()
{
    if (!OwnerAnswers() || !OpenWithRetry(m_hOwner))
        return;
    bool bComplete = true;
    for (UINT uFormat = ::EnumClipboardFormats(0); uFormat; uFormat = ::EnumClipboardFormats(uFormat)) {
        if (IsUncopyable(uFormat))
            continue;
        HANDLE hData = ::GetClipboardData(uFormat);
        if (!hData)
            continue;
        HANDLE hCopy = nullptr;
        const Copied copied = CopyData(uFormat, hData, hCopy);
        if (copied == Copied::Skipped)
            continue;
        if (copied == Copied::OutOfMemory) {
            // Better the names left on the clipboard than half of what the
            // user had.
            bComplete = false;
            break;
        }
        try {
            m_Items.push_back({uFormat, hCopy});
        } catch (...) {
            FreeData(uFormat, hCopy);
            bComplete = false;
            break;
        }
    }
    ::CloseClipboard();
    if (!bComplete)
        FreeItems();
    m_bSaved = bComplete;
}

void CClipboardKeeper::Restore() noexcept
{
    // The object goes back as it was offered; OLE empties the clipboard.
    if (m_pDataObject) {
        ::OleSetClipboard(m_pDataObject);
        return;
    }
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
    for (const Item& item : m_Items) {
        if (item.hData)
            FreeData(item.uFormat, item.hData);
    }
    m_Items.clear();
    if (m_pDataObject) {
        m_pDataObject->Release();
        m_pDataObject = nullptr;
    }
}

void KeepOutOfClipboardHistory(HWND hOwner) noexcept
{
    if (!OpenWithRetry(hOwner))
        return;
    // Any data in the first format keeps monitors away; the other two are
    // read as DWORDs, 0 forbidding.
    PutDword(L"ExcludeClipboardContentFromMonitorProcessing", 0);
    PutDword(L"CanIncludeInClipboardHistory", 0);
    PutDword(L"CanUploadToCloudClipboard", 0);
    ::CloseClipboard();
}

} // namespace corvel
