/*
 * Chooses the wrapper's file name from the kind of Windows and from what is present in the folder.
 */
#include "service/WrapperPath.h"

namespace corvel {

bool IsWindows64() noexcept
{
    // A 64-bit build runs only on 64-bit Windows; a 32-bit one has to ask whether it runs under
    // WOW64.
    if (sizeof(void*) == 8)
        return true;
    using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    auto isWow64 = kernel ? reinterpret_cast<IsWow64ProcessFn>(::GetProcAddress(kernel, "IsWow64Process")) : nullptr;
    BOOL wow64 = FALSE;
    return isWow64 && isWow64(::GetCurrentProcess(), &wow64) && wow64;
}

std::wstring WrapperPathIn(const std::wstring& folder)
{
    std::wstring base = folder;
    // An empty folder gets no backslash, which would turn the bare file name into a path from the
    // drive's root.
    if (!base.empty() && base.back() != L'\\' && base.back() != L'/')
        base += L'\\';
    if (IsWindows64()) {
        std::wstring native = base + L"runwrap64.exe";
        DWORD attributes = ::GetFileAttributesW(native.c_str());
        // A directory of that name does not count as the wrapper.
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return native;
    }
    return base + L"runwrap.exe";
}

} // namespace corvel
