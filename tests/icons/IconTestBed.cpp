/*
 * Runs a private copy of the plugin module inside the test process and reads icons back as pixels.
 * Construction writes the settings file next to the copy, loads the copy and calls its init entry
 * point; later calls go through its exported functions, looked up by name. Listing a folder stores
 * the entry names, and the lookup of an entry's path searches that stored list, so a listing has
 * to come first.
 */
#include "icons/IconTestBed.h"

#include "support/Paths.h"
#include "support/TempFolder.h"

#include <objbase.h>


namespace icontest {

namespace {

using InitFn = int(__stdcall*)(int, FsProgressProc, FsLogProc, FsRequestProc);
using ExtractFn = int(__stdcall*)(char*, int, HICON*);
using FindFirstFn = HANDLE(__stdcall*)(char*, WIN32_FIND_DATAA*);
using FindNextFn = BOOL(__stdcall*)(HANDLE, WIN32_FIND_DATAA*);

void WriteSettings(const std::string& path, const std::vector<std::string>& computers)
{
    std::string xml = "<?xml version=\"1.0\"?><corvel><machines>";
    for (const std::string& computer : computers)
        xml += "<item>" + computer + "</item>";
    xml += "</machines><settings m_bAddExtension=\"0\" m_bDisplayRemoteComp=\"1\" m_bSameKey=\"0\"/>"
           "<hotkeys m_hkStart=\"116\" m_hkStop=\"117\" m_hkRestart=\"119\"/></corvel>";
    testbed::WriteFileBytes(path, xml);
}

// A service entry's name without its state marks or extension.
std::string Trimmed(std::string name)
{
    // Strips only trailing spaces and dots: "Some service . " becomes "Some service".
    while (!name.empty() && (name.back() == ' ' || name.back() == '.'))
        name.pop_back();
    return name;
}

bool ReadBitmap(HDC dc, HBITMAP bitmap, int width, int height, std::vector<DWORD>& out)
{
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    // A negative height asks for the rows top down, so pixel (x, y) is at y * width + x.
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    out.assign(static_cast<size_t>(width * height), 0);
    return ::GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), out.data(), &bi, DIB_RGB_COLORS) == height;
}

} // namespace

PluginCopy::PluginCopy(const std::vector<std::string>& computers)
{
    // The host's thread has COM initialised; the settings file needs it.
    m_bComInitialised = SUCCEEDED(::CoInitialize(nullptr));
    std::string module = m_Folder.File(sizeof(void*) == 8 ? "Corvel.wfx64" : "Corvel.wfx");
    WriteSettings(m_Folder.File("corvel.cfg"), computers);
    if (!m_Folder.valid() || !::CopyFileA(testbed::ModulePath().c_str(), module.c_str(), FALSE))
        return;
    m_hModule = ::LoadLibraryA(module.c_str());
    if (auto init = reinterpret_cast<InitFn>(::GetProcAddress(m_hModule, "FsInit")))
        init(1, nullptr, nullptr, nullptr);
}

PluginCopy::~PluginCopy()
{
    // The module goes before COM is shut down, as it was loaded after COM was started.
    Unload();
    if (m_bComInitialised)
        ::CoUninitialize();
}

void PluginCopy::Unload()
{
    if (m_hModule)
        ::FreeLibrary(m_hModule);
    m_hModule = nullptr;
}

int PluginCopy::CustomIcon(const std::string& path, int flags, HICON& icon)
{
    auto extract = reinterpret_cast<ExtractFn>(::GetProcAddress(m_hModule, "FsExtractCustomIcon"));
    if (!extract)
        return -1;
    // The entry point takes a writable char*, so it gets a copy and the caller's string stays as
    // it was.
    std::vector<char> text(path.begin(), path.end());
    text.push_back('\0');
    return extract(text.data(), flags, &icon);
}

std::vector<std::string> PluginCopy::List(const char* folder)
{
    m_LastListing.clear();
    auto findFirst = reinterpret_cast<FindFirstFn>(::GetProcAddress(m_hModule, "FsFindFirst"));
    auto findNext = reinterpret_cast<FindNextFn>(::GetProcAddress(m_hModule, "FsFindNext"));
    if (!findFirst || !findNext)
        return {};
    std::string path = folder;
    WIN32_FIND_DATAA fd = {};
    HANDLE search = findFirst(path.data(), &fd);
    if (search == INVALID_HANDLE_VALUE)
        return {};
    do
        m_LastListing.push_back(fd.cFileName);
    while (findNext(search, &fd));
    return m_LastListing;
}

std::string PluginCopy::EntryPath(const std::string& displayName) const
{
    // The path keeps the state marks as listed and names no folder, so it suits entries listed
    // from the root. Without a match the result is empty.
    for (const std::string& name : m_LastListing)
        if (Trimmed(name) == displayName)
            return "\\" + name;
    return {};
}

bool ReadIconPixels(HICON icon, IconPixels& pixels)
{
    ICONINFO info = {};
    if (!icon || !::GetIconInfo(icon, &info))
        return false;
    BITMAP bm = {};
    // GetIconInfo hands over copies of both bitmaps, which are deleted below on success and
    // failure alike. An icon without a colour bitmap gives false.
    bool ok = info.hbmColor && ::GetObjectA(info.hbmColor, sizeof(bm), &bm) == sizeof(bm);
    std::vector<DWORD> mask;
    if (ok) {
        HDC dc = ::GetDC(nullptr);
        pixels.width = bm.bmWidth;
        pixels.height = bm.bmHeight;
        ok = ReadBitmap(dc, info.hbmColor, bm.bmWidth, bm.bmHeight, pixels.colour) &&
             ReadBitmap(dc, info.hbmMask, bm.bmWidth, bm.bmHeight, mask);
        ::ReleaseDC(nullptr, dc);
    }
    pixels.transparent.assign(mask.size(), false);
    // A set mask bit reads back as white and marks a transparent pixel; the high byte carries no
    // colour and is ignored.
    for (size_t i = 0; i < mask.size(); ++i)
        pixels.transparent[i] = (mask[i] & 0x00FFFFFF) != 0;
    if (info.hbmColor)
        ::DeleteObject(info.hbmColor);
    if (info.hbmMask)
        ::DeleteObject(info.hbmMask);
    return ok;
}

HICON LoadOwnSizeIcon(HMODULE module, WORD id)
{
    // Zero sizes without LR_DEFAULTSIZE load the image at its stored size. Without LR_SHARED each
    // call makes a new icon, which the caller has to destroy.
    return static_cast<HICON>(::LoadImageA(module, MAKEINTRESOURCEA(id), IMAGE_ICON, 0, 0, 0));
}

} // namespace icontest
