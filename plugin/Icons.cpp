// Status icons: hosts from 5.5.0.1 on take icons from the plugin; older ones
// show the state extensions through file types registered with an icon.
#include "config/PluginConfig.h"
#include "platform/Handles.h"
#include "platform/HeapBuffer.h"
#include "plugin/EntryNames.h"
#include "plugin/FleetNames.h"
#include "plugin/PathNames.h"
#include "platform/Text.h"
#include "plugin/ServicePlugin.h"
#include "res/resource.h"
#include "service/ServiceManager.h"

#include <shellapi.h>

#include <cwchar>
#include <string>

namespace {

// The host's file version, false when its version resource cannot be read.
bool ReadHostVersion(DWORD& dwMS, DWORD& dwLS)
{
    wchar_t path[MAX_PATH] = {};
    DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return false;
    DWORD dwHandle = 0;
    DWORD size = ::GetFileVersionInfoSizeW(path, &dwHandle);
    corvel::HeapBuffer buffer;
    if (size == 0 || !buffer.grow(size) || !::GetFileVersionInfoW(path, 0, size, buffer.get()))
        return false;
    void* pBlock = nullptr;
    UINT blockSize = 0;
    wchar_t root[] = L"\\";
    if (!::VerQueryValueW(buffer.get(), root, &pBlock, &blockSize) || !pBlock ||
        blockSize < sizeof(VS_FIXEDFILEINFO))
        return false;
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(pBlock);
    if (info->dwSignature != VS_FFI_SIGNATURE)
        return false;
    dwMS = info->dwFileVersionMS;
    dwLS = info->dwFileVersionLS;
    return true;
}

void SetDefaultValue(const std::wstring& key, const std::wstring& value)
{
    corvel::UniqueKey hKey;
    if (::RegCreateKeyW(HKEY_CLASSES_ROOT, key.c_str(), hKey.put()) != ERROR_SUCCESS)
        return;
    ::RegSetValueExW(hKey.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// The extension ".S" becomes the file type "S.file", shown with the icon at
// `pszIconSuffix` of the module. Failures (no rights on the classes) are
// left unreported: the host then shows its usual icon.
void RegisterStateFileType(const wchar_t* pszState, const wchar_t* pszModulePath, const wchar_t* pszIconSuffix)
{
    const std::wstring fileType = std::wstring(pszState) + L".file";
    SetDefaultValue(std::wstring(L".") + pszState, fileType);
    SetDefaultValue(fileType + L"\\DefaultIcon", std::wstring(pszModulePath) + pszIconSuffix);
}

HICON LoadModuleIcon(HINSTANCE hInstance, WORD wId)
{
    return ::LoadIconW(hInstance, MAKEINTRESOURCEW(wId));
}

HICON LoadSizedIcon(HINSTANCE hInstance, WORD wId, int nSize)
{
    return static_cast<HICON>(::LoadImageW(hInstance, MAKEINTRESOURCEW(wId), IMAGE_ICON, nSize, nSize, 0));
}

// Draws the badge into one of the copy's bitmaps at the lower right quarter
// of an icon `nSize` pixels square.
void DrawBadge(HDC hDC, HBITMAP hBitmap, HICON hBadge, int nSize)
{
    HGDIOBJ hPrevious = ::SelectObject(hDC, hBitmap);
    if (!hPrevious)
        return;
    const int nHalf = nSize / 2;
    ::DrawIconEx(hDC, nHalf, nHalf, hBadge, nSize - nHalf, nSize - nHalf, 0, nullptr, DI_NORMAL);
    ::SelectObject(hDC, hPrevious);
}

} // namespace

bool CServicePlugin::HostSupportsCustomIcons()
{
    DWORD dwMS = 0;
    DWORD dwLS = 0;
    // A host whose version cannot be read is taken as a current one: it
    // gets icons, and nothing is written to the registry.
    if (!ReadHostVersion(dwMS, dwLS))
        return true;
    return (dwMS == 0x00050005 && dwLS != 0) || HIWORD(dwMS) >= 6;
}

int CServicePlugin::Init(int, FsProgressProc, FsLogProc, FsRequestProc)
{
    if (HostSupportsCustomIcons()) {
        m_hIconService = LoadModuleIcon(m_hInstance, IDI_SERVICE);
        m_hIconRemoteSmall = LoadModuleIcon(m_hInstance, IDI_REMOTE_SMALL);
        m_hIconRemoteBig = LoadModuleIcon(m_hInstance, IDI_REMOTE_BIG);
        m_hIconComputer = LoadModuleIcon(m_hInstance, IDI_COMPUTER);
        return 0;
    }
    wchar_t modulePath[MAX_PATH] = {};
    DWORD length = ::GetModuleFileNameW(m_hInstance, modulePath, MAX_PATH);
    // A cut path would name another file as the icon's source.
    if (length == 0 || length >= MAX_PATH)
        return 0;
    for (const wchar_t* state : {L"Running", L"Paused", L"Stopped"})
        RegisterStateFileType(state, modulePath, L",1");
    return 0;
}

int CServicePlugin::ExtractCustomIcon(wchar_t* pszRemoteName, int nExtractFlags, HICON* phIcon)
{
    if (!phIcon)
        return FS_ICON_USEDEFAULT;
    wchar_t name[kEntryNameSize];
    PathToEntryName(pszRemoteName, name);
    if (!*name)
        return FS_ICON_USEDEFAULT;

    const bool bSmall = (nExtractFlags & FS_ICONFLAG_SMALL) != 0;
    HICON hIcon = nullptr;
    if (std::wcscmp(name, kRemoteComputerEntry) == 0) {
        hIcon = bSmall ? m_hIconRemoteSmall : m_hIconRemoteBig;
    } else if (PathToComputer(pszRemoteName).empty() &&
               (g_Config.HasComputer(name) || std::wcscmp(name, kAllComputersEntry) == 0)) {
        hIcon = m_hIconComputer;
    } else if (!bSmall) {
        // Large icons do not show the state.
        hIcon = m_hIconService;
    } else {
        // A name the list does not hold (a pending state shown as the
        // extension, or a list that changed since) has no state to show.
        std::wstring computer, entryName;
        if (EntryOfPath(pszRemoteName, computer, entryName)) {
            if (const CServiceInfo* pService = FindListedService(computer.c_str(), entryName.c_str()))
                hIcon = GetStateIcon(pService);
        }
    }
    // No icon (an old host, a failed load, a state without a badge): the
    // host's own icon, rather than a success without one.
    if (!hIcon)
        return FS_ICON_USEDEFAULT;
    *phIcon = hIcon;
    return FS_ICON_EXTRACTED;
}

HICON CServicePlugin::GetStateIcon(const CServiceInfo* pService)
{
    if (!pService)
        return nullptr;
    HICON* pCache = nullptr;
    WORD wBadge = 0;
    switch (pService->m_dwCurrentState) {
    case SERVICE_START_PENDING:
    case SERVICE_RUNNING:
        pCache = &m_hIconRunning;
        wBadge = IDI_BADGE_RUNNING;
        break;
    case SERVICE_PAUSE_PENDING:
    case SERVICE_PAUSED:
        pCache = &m_hIconPaused;
        wBadge = IDI_BADGE_PAUSED;
        break;
    case SERVICE_STOPPED:
    case SERVICE_STOP_PENDING:
        pCache = &m_hIconStopped;
        wBadge = IDI_BADGE_STOPPED;
        break;
    default: return nullptr;
    }
    // Composed once per state group; a failed composition is tried again.
    if (!*pCache)
        *pCache = ComposeStateIcon(wBadge);
    return *pCache;
}

HICON CServicePlugin::ComposeStateIcon(WORD wBadgeId, int nSize)
{
    // The images drawn for the size where the icons have them, else scaled.
    corvel::UniqueIcon badge(LoadSizedIcon(m_hInstance, wBadgeId, nSize - nSize / 2));
    corvel::UniqueIcon base(LoadSizedIcon(m_hInstance, IDI_SERVICE_BASE, nSize));
    if (!badge || !base)
        return nullptr;
    corvel::UniqueIcon copy(::DuplicateIcon(nullptr, base.get()));
    ICONINFO info = {};
    if (!copy || !::GetIconInfo(copy.get(), &info))
        return nullptr;
    // GetIconInfo hands out bitmaps of our own.
    corvel::UniqueGdiObject colour(info.hbmColor);
    corvel::UniqueGdiObject mask(info.hbmMask);
    {
        corvel::UniqueDc dc(::CreateCompatibleDC(nullptr));
        if (!dc)
            return nullptr;
        // The mask gets the badge too: its opaque pixels become opaque in
        // the composed icon.
        if (info.hbmColor)
            DrawBadge(dc.get(), info.hbmColor, badge.get(), nSize);
        DrawBadge(dc.get(), info.hbmMask, badge.get(), nSize);
    }
    return ::CreateIconIndirect(&info);
}

HICON CServicePlugin::SizedStateIcon(const CServiceInfo& service, int nSize)
{
    return ComposeStateIcon(service.m_dwCurrentState == SERVICE_RUNNING ? IDI_BADGE_RUNNING : IDI_BADGE_STOPPED, nSize);
}
