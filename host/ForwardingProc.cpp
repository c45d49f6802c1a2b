#include "host/ForwardingProc.h"

#include <cstring>
#include <new>

namespace corvel {

namespace {

// Code in the first page (read and execute once written), the slots and the
// rest in the second (read and write).
constexpr SIZE_T kPage = 0x1000;
enum Slot { kSlotFilter = 0, kSlotPrevious = 1, kSlotCallWindowProc = 2, kSlotCount = 3 };

#if defined(_WIN64)
// sub rsp,38h; home rcx, rdx, r8, r9; mov rax,[filter]; test; jz forward;
// call rax; test eax,eax; jz forward; xor eax,eax; add rsp,38h; ret;
// forward: reload the arguments one register on, lParam as the fifth;
// mov rcx,[previous]; call [CallWindowProc]; add rsp,38h; ret.
constexpr unsigned char kCode[] = {
    0x48, 0x83, 0xEC, 0x38, 0x48, 0x89, 0x4C, 0x24, 0x40, 0x48, 0x89, 0x54, 0x24, 0x48, 0x4C, 0x89, 0x44, 0x24, 0x50,
    0x4C, 0x89, 0x4C, 0x24, 0x58, 0x48, 0x8B, 0x05, 0, 0, 0, 0, 0x48, 0x85, 0xC0, 0x74, 0x0D, 0xFF, 0xD0, 0x85, 0xC0,
    0x74, 0x07, 0x31, 0xC0, 0x48, 0x83, 0xC4, 0x38, 0xC3, 0x48, 0x8B, 0x54, 0x24, 0x40, 0x4C, 0x8B, 0x44, 0x24, 0x48,
    0x4C, 0x8B, 0x4C, 0x24, 0x50, 0x48, 0x8B, 0x44, 0x24, 0x58, 0x48, 0x89, 0x44, 0x24, 0x20, 0x48, 0x8B, 0x0D, 0, 0,
    0, 0, 0xFF, 0x15, 0, 0, 0, 0, 0x48, 0x83, 0xC4, 0x38, 0xC3};
// Where each slot's 32-bit displacement sits, and where the instruction
// that uses it ends (the displacement counts from there).
constexpr struct {
    size_t at, end;
    Slot slot;
} kFixups[] = {{0x1B, 0x1F, kSlotFilter}, {0x4D, 0x51, kSlotPrevious}, {0x53, 0x57, kSlotCallWindowProc}};
constexpr BYTE kPrologSize = 4;
constexpr BYTE kFrameSize = 0x38;

// What the unwinder needs to walk through the code's frame (an exception
// passing through the host's window procedure): one allocation of 38h.
struct UnwindData {
    BYTE versionAndFlags = 1;
    BYTE prologSize = kPrologSize;
    BYTE codeCount = 1;
    BYTE frame = 0;
    // UWOP_ALLOC_SMALL (2), size (38h - 8) / 8, at the prolog's end.
    USHORT codes[2] = {static_cast<USHORT>(kPrologSize | (2 << 8) | (((kFrameSize - 8) / 8) << 12)), 0};
};
using AddFunctionTable = BOOLEAN(WINAPI*)(PRUNTIME_FUNCTION, DWORD, DWORD64);
#else
// push ebp; mov ebp,esp; mov eax,[filter]; test; jz forward; push the four
// arguments; call eax; test; jz forward; xor eax,eax; pop ebp; ret 16;
// forward: pop ebp; pop ecx; push [previous]; push ecx; jmp [CallWindowProc]
// (the previous procedure goes in as the first of five arguments).
constexpr unsigned char kCode[] = {0x55, 0x89, 0xE5, 0xA1, 0, 0, 0, 0, 0x85, 0xC0, 0x74, 0x18, 0xFF, 0x75, 0x14,
                                   0xFF, 0x75, 0x10, 0xFF, 0x75, 0x0C, 0xFF, 0x75, 0x08, 0xFF, 0xD0, 0x85, 0xC0,
                                   0x74, 0x06, 0x31, 0xC0, 0x5D, 0xC2, 0x10, 0x00, 0x5D, 0x59, 0xFF, 0x35, 0, 0,
                                   0, 0, 0x51, 0xFF, 0x25, 0, 0, 0, 0};
// Where each slot's absolute address sits.
constexpr struct {
    size_t at;
    Slot slot;
} kFixups[] = {{0x04, kSlotFilter}, {0x28, kSlotPrevious}, {0x2F, kSlotCallWindowProc}};
#endif

} // namespace

CForwardingProc* CForwardingProc::Create(Filter pfnFilter, bool bUnicode) noexcept
{
    HMODULE hUser = ::GetModuleHandleW(L"user32.dll");
    FARPROC pfnCall = hUser ? ::GetProcAddress(hUser, bUnicode ? "CallWindowProcW" : "CallWindowProcA") : nullptr;
    if (!pfnCall)
        return nullptr;
    auto* pBase = static_cast<BYTE*>(::VirtualAlloc(nullptr, 2 * kPage, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!pBase)
        return nullptr;
    BYTE* pData = pBase + kPage;
    auto* pSlots = reinterpret_cast<void* volatile*>(pData);
    pSlots[kSlotFilter] = reinterpret_cast<void*>(pfnFilter);
    pSlots[kSlotPrevious] = nullptr;
    pSlots[kSlotCallWindowProc] = reinterpret_cast<void*>(pfnCall);

    std::memcpy(pBase, kCode, sizeof(kCode));
    for (const auto& fixup : kFixups) {
        BYTE* pSlot = reinterpret_cast<BYTE*>(const_cast<void**>(&pSlots[fixup.slot]));
#if defined(_WIN64)
        auto displacement = static_cast<INT32>(pSlot - (pBase + fixup.end));
#else
        auto displacement = reinterpret_cast<UINT32>(pSlot);
#endif
        std::memcpy(pBase + fixup.at, &displacement, sizeof(displacement));
    }

#if defined(_WIN64)
    // Without its unwind data an exception could not pass the frame.
    auto* pUnwind = new (pData + 64) UnwindData();
    auto* pFunction = reinterpret_cast<RUNTIME_FUNCTION*>(pData + 128);
    pFunction->BeginAddress = 0;
    pFunction->EndAddress = sizeof(kCode);
    pFunction->UnwindData = static_cast<DWORD>(reinterpret_cast<BYTE*>(pUnwind) - pBase);
    HMODULE hKernel = ::GetModuleHandleW(L"kernel32.dll");
    auto pfnAdd =
        hKernel ? reinterpret_cast<AddFunctionTable>(::GetProcAddress(hKernel, "RtlAddFunctionTable")) : nullptr;
    if (pfnAdd)
        pfnAdd(pFunction, 1, reinterpret_cast<DWORD64>(pBase));
#endif

    DWORD dwOld = 0;
    if (!::VirtualProtect(pBase, kPage, PAGE_EXECUTE_READ, &dwOld)) {
        ::VirtualFree(pBase, 0, MEM_RELEASE);
        return nullptr;
    }
    ::FlushInstructionCache(::GetCurrentProcess(), pBase, sizeof(kCode));
    // The object itself lives in the data page too: it is never freed.
    auto* self = new (pData + 256) CForwardingProc();
    self->m_pfnProc = reinterpret_cast<WNDPROC>(pBase);
    self->m_pSlots = pSlots;
    return self;
}

void CForwardingProc::SetPrevious(WNDPROC pfnPrevious) noexcept
{
    ::InterlockedExchangePointer(const_cast<void**>(&m_pSlots[kSlotPrevious]), reinterpret_cast<void*>(pfnPrevious));
}

WNDPROC CForwardingProc::Previous() const noexcept { return reinterpret_cast<WNDPROC>(m_pSlots[kSlotPrevious]); }

void CForwardingProc::DropFilter() noexcept
{
    ::InterlockedExchangePointer(const_cast<void**>(&m_pSlots[kSlotFilter]), nullptr);
}

} // namespace corvel
