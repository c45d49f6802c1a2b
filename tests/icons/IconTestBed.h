#pragma once
// What the icon tests share: a copy of the plugin module in a folder of its
// own (its own settings file, its own static objects), the listing as the
// host makes it, and the pixels of an icon.
#include "plugin/FsPluginApi.h"
#include "support/TempFolder.h"

#include <string>
#include <vector>

namespace icontest {

// The plugin module copied into a fresh folder with a settings file listing
// `computers`, loaded and initialised as the host does; unloaded and removed
// in the destructor.
class PluginCopy {
public:
    explicit PluginCopy(const std::vector<std::string>& computers = {});
    ~PluginCopy();
    PluginCopy(const PluginCopy&) = delete;
    PluginCopy& operator=(const PluginCopy&) = delete;

    bool loaded() const noexcept { return m_hModule != nullptr; }
    HMODULE Module() const noexcept { return m_hModule; }
    // Unloads the module (its settings file is written then); the
    // destructor then only removes the folder.
    void Unload();

    // FsExtractCustomIcon; `icon` is passed in as given.
    int CustomIcon(const std::string& path, int flags, HICON& icon);
    // Lists a folder through FsFindFirst/FsFindNext: the entries' names.
    std::vector<std::string> List(const char* folder = "\\");
    // The path of the listed entry that shows `displayName`, empty when the
    // last listing holds none.
    std::string EntryPath(const std::string& displayName) const;

private:
    // Destroyed last: the module is unloaded before its folder goes.
    testbed::TempFolder m_Folder;
    HMODULE m_hModule = nullptr;
    bool m_bComInitialised = false;
    std::vector<std::string> m_LastListing;
};

// The pixels of an icon, top row first: colour as 0xAARRGGBB and whether the
// mask leaves the pixel transparent.
struct IconPixels {
    int width = 0;
    int height = 0;
    std::vector<DWORD> colour;
    std::vector<bool> transparent;

    DWORD ColourAt(int x, int y) const { return colour[static_cast<size_t>(y * width + x)]; }
    bool TransparentAt(int x, int y) const { return transparent[static_cast<size_t>(y * width + x)]; }
};
// False when the icon's bitmaps cannot be read.
bool ReadIconPixels(HICON icon, IconPixels& pixels);

// An icon group of a module as the module loads it at its own size
// (LoadImage without a size); destroyed by the caller.
HICON LoadOwnSizeIcon(HMODULE module, WORD id);

} // namespace icontest
