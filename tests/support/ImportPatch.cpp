/*
 * Redirects a module's calls by overwriting pointers in its import address table. FindImportSlot
 * walks the loaded image's PE headers to the pointer, and ImportPatch swaps it and writes the old
 * one back when destroyed. ProcAddressPatch covers run-time lookups by patching the module's
 * GetProcAddress with one shared hook, which searches a process-wide list of answers and hands
 * other names to the real function. Patches of the same slot each save the pointer they found, so
 * they must be destroyed in reverse order of construction.
 */
#include "support/ImportPatch.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace testbed {

namespace {

// A module handle is the image's load address, and the offsets in its headers count from there.
template <class T> T* At(HMODULE module, DWORD rva)
{
    return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + rva);
}

// "advapi32" and "advapi32.dll" both match "ADVAPI32.dll".
bool SameDll(const char* imported, const char* wanted)
{
    if (::lstrcmpiA(imported, wanted) == 0)
        return true;
    // For "advapi32", n is 8: the first 8 characters must match and the remainder must be ".dll",
    // so "advapi32x.dll" does not match.
    size_t n = std::strlen(wanted);
    return ::CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, imported, static_cast<int>(n), wanted,
                            static_cast<int>(n)) == CSTR_EQUAL &&
           ::lstrcmpiA(imported + n, ".dll") == 0;
}

// Import tables are often read-only once loaded, so the page is made writable for the one store
// and then gets its former protection back.
bool WriteSlot(void** slot, void* value)
{
    MEMORY_BASIC_INFORMATION info = {};
    if (!::VirtualQuery(slot, &info, sizeof(info)))
        return false;
    // Keep the page executable if it was (an import table may share a page
    // with code).
    bool executable = (info.Protect & (PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE |
                                       PAGE_EXECUTE_WRITECOPY)) != 0;
    DWORD old = 0;
    if (!::VirtualProtect(slot, sizeof(void*), executable ? PAGE_EXECUTE_READWRITE : PAGE_READWRITE, &old))
        return false;
    *slot = value;
    ::VirtualProtect(slot, sizeof(void*), old, &old);
    return true;
}

} // namespace

void** FindImportSlot(HMODULE module, const char* dll, const char* function)
{
    if (!module || !dll || !function)
        return nullptr;
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(module);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE)
        return nullptr;
    auto* nt = At<IMAGE_NT_HEADERS>(module, static_cast<DWORD>(dos->e_lfanew));
    if (nt->Signature != IMAGE_NT_SIGNATURE)
        return nullptr;
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress)
        return nullptr;
    // The descriptor array ends with an entry whose Name is 0. The search goes on after a matching
    // DLL without the function, since a DLL can have more than one descriptor.
    for (auto* d = At<IMAGE_IMPORT_DESCRIPTOR>(module, dir.VirtualAddress); d->Name; ++d) {
        const char* name = At<char>(module, d->Name);
        if (!SameDll(name, dll))
            continue;
        auto* slot = At<IMAGE_THUNK_DATA>(module, d->FirstThunk);
        if (d->OriginalFirstThunk) {
            // Two parallel arrays: this one still holds the names, while the loader has
            // overwritten the one behind slot with addresses. Both must advance together, also
            // past ordinal entries, or the wrong function would be patched.
            for (auto* entry = At<IMAGE_THUNK_DATA>(module, d->OriginalFirstThunk); entry->u1.AddressOfData;
                 ++entry, ++slot) {
                if (IMAGE_SNAP_BY_ORDINAL(entry->u1.Ordinal))
                    continue;
                auto* byName = At<IMAGE_IMPORT_BY_NAME>(module, static_cast<DWORD>(entry->u1.AddressOfData));
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
                    return reinterpret_cast<void**>(&slot->u1.Function);
            }
        } else {
            // No name table: the bound address tells the entry.
            HMODULE target = ::GetModuleHandleA(name);
            FARPROC address = target ? ::GetProcAddress(target, function) : nullptr;
            for (; address && slot->u1.Function; ++slot) {
                if (reinterpret_cast<FARPROC>(slot->u1.Function) == address)
                    return reinterpret_cast<void**>(&slot->u1.Function);
            }
        }
    }
    return nullptr;
}

ImportPatch::ImportPatch(HMODULE module, const char* dll, const char* function, const void* replacement)
{
    void** slot = FindImportSlot(module, dll, function);
    if (!slot)
        return;
    void* original = *slot;
    // The slot is remembered only after a successful write, so the destructor has nothing to undo
    // when the import is absent or the page could not be changed.
    if (WriteSlot(slot, const_cast<void*>(replacement))) {
        m_slot = slot;
        m_original = original;
    }
}

ImportPatch::~ImportPatch()
{
    if (m_slot)
        WriteSlot(m_slot, m_original);
}

namespace {

using GetProcAddressFn = FARPROC(WINAPI*)(HMODULE, LPCSTR);

struct Answer {
    // Serves only as a key for removal and is not dereferenced.
    const ProcAddressPatch* owner;
    std::string function;
    // Null makes the lookup fail with ERROR_PROC_NOT_FOUND, as if the function did not exist.
    const void* replacement;
};

// Shared by every ProcAddressPatch: the hook is one plain function.
struct Answers {
    CRITICAL_SECTION lock;
    std::vector<Answer> list;
    GetProcAddressFn real = nullptr;
    Answers() { ::InitializeCriticalSection(&lock); }
};

Answers& TheAnswers()
{
    static Answers answers;
    return answers;
}

FARPROC WINAPI AnsweringGetProcAddress(HMODULE module, LPCSTR name)
{
    Answers& a = TheAnswers();
    ::EnterCriticalSection(&a.lock);
    // Copied under the lock so that the real lookup can run after it is released.
    GetProcAddressFn real = a.real;
    bool found = false;
    const void* replacement = nullptr;
    // By name only: an ordinal lookup has no name to match.
    if (HIWORD(reinterpret_cast<ULONG_PTR>(name))) {
        // Newest first: the latest patch for a name wins, and the earlier one answers again once
        // that is gone. The module handle passed by the caller plays no part in the match.
        for (auto it = a.list.rbegin(); it != a.list.rend() && !found; ++it) {
            if (it->function == name) {
                found = true;
                replacement = it->replacement;
            }
        }
    }
    ::LeaveCriticalSection(&a.lock);
    if (!found)
        return real(module, name);
    if (!replacement)
        ::SetLastError(ERROR_PROC_NOT_FOUND);
    return reinterpret_cast<FARPROC>(const_cast<void*>(replacement));
}

// Resolved before any patch exists: in a white-box test the test program's
// own import is the one patched.
const void* RegisterAnswer(const ProcAddressPatch* owner, const char* function, const void* replacement)
{
    Answers& a = TheAnswers();
    ::EnterCriticalSection(&a.lock);
    // Looked up once and kept after the last patch is gone, so a hook pointer still held somewhere
    // has a function to call.
    if (!a.real)
        a.real = reinterpret_cast<GetProcAddressFn>(
            reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "GetProcAddress")));
    a.list.push_back({owner, function ? function : "", replacement});
    ::LeaveCriticalSection(&a.lock);
    return reinterpret_cast<const void*>(&AnsweringGetProcAddress);
}

} // namespace

ProcAddressPatch::ProcAddressPatch(HMODULE module, const char* function, const void* replacement)
    : m_patch(module, "kernel32.dll", "GetProcAddress", RegisterAnswer(this, function, replacement))
{
}

// This body runs before m_patch is destroyed, so for a moment the hook is still in place without
// this answer and falls back to an older one or the real function.
ProcAddressPatch::~ProcAddressPatch()
{
    Answers& a = TheAnswers();
    ::EnterCriticalSection(&a.lock);
    for (auto it = a.list.rbegin(); it != a.list.rend(); ++it) {
        if (it->owner == this) {
            // A reverse iterator's base() is one element further on. For the last of three
            // entries, it.base() is the end, while std::next(it).base() is index 2, the entry to
            // erase.
            a.list.erase(std::next(it).base());
            break;
        }
    }
    ::LeaveCriticalSection(&a.lock);
}

} // namespace testbed
