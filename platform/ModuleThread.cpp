#include "platform/ModuleThread.h"

#include <new>
#include <vector>

namespace corvel {

namespace {

struct ThreadStart {
    void (*pfnWork)(void*);
    void* pParam;
    HMODULE hModule;
};

DWORD WINAPI ThreadMain(void* p)
{
    ThreadStart start = *static_cast<ThreadStart*>(p);
    delete static_cast<ThreadStart*>(p);
    try {
        start.pfnWork(start.pParam);
    } catch (...) {
    }
    // Does not come back into the module, which this may unload.
    ::FreeLibraryAndExitThread(start.hModule, 0);
    return 0;
}

} // namespace

HMODULE ReferenceThisModule() noexcept
{
    MEMORY_BASIC_INFORMATION info{};
    if (!::VirtualQuery(reinterpret_cast<const void*>(&ReferenceThisModule), &info, sizeof(info)) ||
        !info.AllocationBase)
        return nullptr;
    try {
        std::vector<wchar_t> path(MAX_PATH);
        for (;;) {
            DWORD n = ::GetModuleFileNameW(static_cast<HMODULE>(info.AllocationBase), path.data(),
                                           static_cast<DWORD>(path.size()));
            if (n == 0)
                return nullptr;
            if (n < path.size())
                break;
            if (path.size() >= 32768)
                return nullptr;
            path.resize(path.size() * 2);
        }
        return ::LoadLibraryW(path.data());
    } catch (...) {
        return nullptr;
    }
}

bool StartModuleThread(void (*pfnWork)(void*), void* pParam) noexcept
{
    HMODULE hModule = ReferenceThisModule();
    if (!hModule)
        return false;
    auto* start = new (std::nothrow) ThreadStart{pfnWork, pParam, hModule};
    HANDLE hThread = start ? ::CreateThread(nullptr, 0, ThreadMain, start, 0, nullptr) : nullptr;
    if (!hThread) {
        DWORD dwError = ::GetLastError();
        delete start;
        ::FreeLibrary(hModule);
        ::SetLastError(dwError ? dwError : ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    ::CloseHandle(hThread);
    return true;
}

} // namespace corvel
