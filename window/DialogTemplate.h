#pragma once
// An extended dialog template (DLGTEMPLATEEX) built in memory, for windows
// that have no dialog resource of their own. The title is empty and the
// window class is the default dialog class.
#include <windows.h>
#include <vector>

class CDialogTemplate {
public:
    // Predefined control classes, given by ordinal in the template.
    enum : WORD { kClassButton = 0x0080, kClassEdit = 0x0081, kClassStatic = 0x0082 };

    // Positions and sizes in dialog units; the font is used when the style has DS_SETFONT.
    CDialogTemplate(DWORD dwExStyle, DWORD dwStyle, short x, short y, short cx, short cy, const wchar_t* pszFont,
                    WORD wPointSize);

    void AddControl(int nId, WORD wClassOrdinal, const wchar_t* pszText, DWORD dwStyle, short x, short y, short cx,
                    short cy);
    void AddControl(int nId, const wchar_t* pszClass, const wchar_t* pszText, DWORD dwStyle, short x, short y,
                    short cx, short cy);

    // For DialogBoxIndirectParamW; valid while the template lives and is not changed.
    const void* Data() const noexcept { return m_Words.data(); }

private:
    void BeginControl(int nId, DWORD dwStyle, short x, short y, short cx, short cy);
    void PutDword(DWORD dw);
    void PutText(const wchar_t* psz);

    // Words keep the buffer WORD-aligned; controls start on DWORD boundaries
    // counted from the start of the template.
    std::vector<WORD> m_Words;
};
