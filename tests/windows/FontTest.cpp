// Every dialog template the module ships, in every language it holds, names
// the one dialog font: "MS Shell Dlg" at 8 points with DS_SHELLFONT, which
// the system maps to its own interface font, so that every page and dialog
// looks like the system's and scales with the display.
#include "platform/Handles.h"
#include "support/Paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TemplateFont {
    WORD id = 0;
    WORD language = 0;
    bool bExtended = false;
    DWORD dwStyle = 0;
    WORD wPoints = 0;
    std::wstring face;
};

// Skips a menu or class field of a template: none, an ordinal, or a string.
const WORD* SkipNameOrOrdinal(const WORD* p)
{
    if (*p == 0x0000)
        return p + 1;
    if (*p == 0xFFFF)
        return p + 2;
    while (*p)
        ++p;
    return p + 1;
}

// The font a DLGTEMPLATEEX names (the header, then menu, class, title, and
// with DS_SETFONT the point size, weight, italic and charset, and the face).
TemplateFont ReadFont(const void* pData, size_t cb)
{
    TemplateFont font;
    const auto* p = static_cast<const WORD*>(pData);
    if (cb < 26 || p[0] != 1 || p[1] != 0xFFFF)
        return font;
    font.bExtended = true;
    font.dwStyle = *reinterpret_cast<const DWORD*>(p + 6);
    const WORD* q = p + 13;  // dlgVer, signature, helpID, exStyle, style, cDlgItems, x, y, cx, cy
    q = SkipNameOrOrdinal(q);
    q = SkipNameOrOrdinal(q);
    while (*q)
        ++q;
    ++q;
    if (!(font.dwStyle & DS_SETFONT))
        return font;
    font.wPoints = q[0];
    q += 3;  // points, weight, italic and charset
    font.face.assign(reinterpret_cast<const wchar_t*>(q));
    return font;
}

struct Collected {
    HMODULE hModule;
    std::vector<TemplateFont> fonts;
};

BOOL CALLBACK CollectLanguage(HMODULE hModule, LPCWSTR, LPCWSTR name, WORD language, LONG_PTR param)
{
    auto* collected = reinterpret_cast<Collected*>(param);
    HRSRC hInfo = ::FindResourceExW(hModule, reinterpret_cast<LPCWSTR>(RT_DIALOG), name, language);
    HGLOBAL hData = hInfo ? ::LoadResource(hModule, hInfo) : nullptr;
    const void* pData = hData ? ::LockResource(hData) : nullptr;
    TemplateFont font = pData ? ReadFont(pData, ::SizeofResource(hModule, hInfo)) : TemplateFont{};
    font.id = IS_INTRESOURCE(name) ? static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)) : 0;
    font.language = language;
    collected->fonts.push_back(font);
    return TRUE;
}

BOOL CALLBACK CollectName(HMODULE hModule, LPCWSTR type, LPWSTR name, LONG_PTR param)
{
    ::EnumResourceLanguagesW(hModule, type, name, CollectLanguage, param);
    return TRUE;
}

TEST(DialogFont, EveryTemplateOfTheModuleNamesTheShellFont)
{
    const std::string path = testbed::ModulePath();
    corvel::UniqueLibrary module(::LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(module) << path;
    Collected collected{module.get(), {}};
    ::EnumResourceNamesW(module.get(), reinterpret_cast<LPCWSTR>(RT_DIALOG), CollectName,
                         reinterpret_cast<LONG_PTR>(&collected));
    // The four pages, Select computer and the dependency confirmation.
    EXPECT_GE(collected.fonts.size(), 6u);
    for (const TemplateFont& font : collected.fonts) {
        SCOPED_TRACE("dialog " + std::to_string(font.id) + ", language " + std::to_string(font.language));
        EXPECT_TRUE(font.bExtended) << "not an extended template";
        EXPECT_EQ(font.dwStyle & DS_SHELLFONT, static_cast<DWORD>(DS_SHELLFONT));
        EXPECT_EQ(font.wPoints, 8);
        EXPECT_EQ(font.face, L"MS Shell Dlg");
    }
}

} // namespace
