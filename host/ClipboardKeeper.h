#pragma once
// The clipboard's contents, copied when the object is made and put back when
// it goes: every format whose data is global memory (texts, bitmaps as DIBs,
// file lists, registered formats) and enhanced metafiles. Formats whose data
// is some other handle are not kept (the system makes a bitmap again from
// its DIB). An empty clipboard is left empty again.
#include <windows.h>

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

    void Save();
    void Restore() noexcept;
    void FreeItems() noexcept;
};

} // namespace corvel
