#pragma once
// The clipboard's contents, kept when the object is made and put back when
// it goes, so that the names the host copies for a hot key leave the user's
// clipboard as it was:
// - where the owner offered an OLE data object, that object is kept and put
//   back (OleGetClipboard, OleSetClipboard) and nothing is rendered: each
//   format is asked of it when someone pastes it. OLE is initialised on the
//   calling thread for that and stays so: an uninitialisation would render
//   every format into the clipboard there and then.
// - otherwise every format whose data can be copied is copied: global memory
//   of any size (zero bytes too), enhanced and old metafiles, bitmaps and
//   palettes. A format that cannot be copied (private data, a handle of
//   another kind) is left out, and only it.
// An empty clipboard is left empty again. An owner that does not answer is
// not asked to render anything: the clipboard is then left alone.
#include <windows.h>
#include <objidl.h>

#include <vector>

namespace corvel {

class CClipboardKeeper {
public:
    // `hOwner` opens the clipboard both times.
    explicit CClipboardKeeper(HWND hOwner);
    ~CClipboardKeeper();
    CClipboardKeeper(const CClipboardKeeper&) = delete;
    CClipboardKeeper& operator=(const CClipboardKeeper&) = delete;

    // False when the clipboard could not be read: it is then not touched
    // at the end either.
    bool Saved() const noexcept { return m_bSaved; }

private:
    struct Item {
        UINT uFormat;
        HANDLE hData;
    };
    HWND m_hOwner;
    bool m_bSaved = false;
    std::vector<Item> m_Items;
    // The owner's OLE data object, as it goes back.
    IDataObject* m_pDataObject = nullptr;

    bool SaveDataObject() noexcept;
    void Save();
    void Restore() noexcept;
    void FreeItems() noexcept;
};

// Marks what is on the clipboard now (the names the host just copied) as
// nothing for the clipboard's history, its cloud copy or its monitors.
void KeepOutOfClipboardHistory(HWND hOwner) noexcept;

} // namespace corvel
