#include "support/FileSecurityLayer.h"

#include <sddl.h>

#include <cstring>
#include <cwctype>

namespace testbed {

using GetFileSecurityFn = BOOL(WINAPI*)(LPCWSTR, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR, DWORD, LPDWORD);

struct FileSecurityLayer::State {
    GetFileSecurityFn real = nullptr;
    mutable std::mutex lock;
    std::map<std::wstring, std::wstring> sddl;
    std::map<std::wstring, int> reads;
};

namespace {

FileSecurityLayer::State* g_pLayer = nullptr;

std::wstring Key(std::wstring path)
{
    for (wchar_t& c : path)
        c = static_cast<wchar_t>(std::towlower(c));
    if (path.size() > 3 && path.back() == L'\\')
        path.pop_back();
    return path;
}

BOOL WINAPI LayerGetFileSecurity(LPCWSTR name, SECURITY_INFORMATION what, PSECURITY_DESCRIPTOR buffer, DWORD size,
                                 LPDWORD needed)
{
    FileSecurityLayer::State& s = *g_pLayer;
    std::wstring sddl;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        const std::wstring key = Key(name ? name : L"");
        ++s.reads[key];
        auto it = s.sddl.find(key);
        if (it == s.sddl.end())
            return s.real(name, what, buffer, size, needed);
        sddl = it->second;
    }
    PSECURITY_DESCRIPTOR full = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &full, nullptr)) {
        ::SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    LPWSTR partsText = nullptr;
    ::ConvertSecurityDescriptorToStringSecurityDescriptorW(full, SDDL_REVISION_1, what, &partsText, nullptr);
    ::LocalFree(full);
    PSECURITY_DESCRIPTOR parts = nullptr;
    ULONG length = 0;
    BOOL ok = partsText && ::ConvertStringSecurityDescriptorToSecurityDescriptorW(partsText, SDDL_REVISION_1, &parts,
                                                                                   &length);
    if (partsText)
        ::LocalFree(partsText);
    if (!ok) {
        ::SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    *needed = length;
    if (!buffer || size < length) {
        ::LocalFree(parts);
        ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, parts, length);
    ::LocalFree(parts);
    return TRUE;
}

} // namespace

FileSecurityLayer::FileSecurityLayer(HMODULE module)
    : m_pState(std::make_unique<State>()),
      m_patch(module, "advapi32.dll", "GetFileSecurityW", reinterpret_cast<const void*>(&LayerGetFileSecurity))
{
    m_pState->real = m_patch.original<GetFileSecurityFn>();
    g_pLayer = m_pState.get();
}

FileSecurityLayer::~FileSecurityLayer() = default;

void FileSecurityLayer::Set(const std::wstring& path, const std::wstring& sddl)
{
    std::lock_guard<std::mutex> hold(m_pState->lock);
    m_pState->sddl[Key(path)] = sddl;
}

int FileSecurityLayer::Reads(const std::wstring& path) const
{
    std::lock_guard<std::mutex> hold(m_pState->lock);
    auto it = m_pState->reads.find(Key(path));
    return it == m_pState->reads.end() ? 0 : it->second;
}

} // namespace testbed
