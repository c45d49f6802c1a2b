#pragma once
// Every variable-sized answer of the service manager is read the same way:
// ask, grow the heap block to the size the call reports, ask again.
#include "platform/HeapBuffer.h"

namespace corvel {

// A size reported by a (perhaps remote) service manager is input: no real
// answer needs more than this, and a larger one fails as if the heap had
// refused it.
inline constexpr DWORD kMaxAnswerSize = 16u << 20;

// Grows `buffer` for an answer that did not fit, by the size the call
// reported: some calls report only what did not fit (the enumeration, when
// services appeared since the last try), so a size not past the block grows
// it by that much. False (the last error set) when nothing was reported, the
// size is past any real answer or the heap refuses it.
inline bool GrowForAnswer(HeapBuffer& buffer, DWORD needed) noexcept
{
    const ULONGLONG target = needed > buffer.size() ? needed : ULONGLONG(buffer.size()) + needed;
    if (needed == 0) {
        ::SetLastError(ERROR_MORE_DATA);
        return false;
    }
    if (target > kMaxAnswerSize || !buffer.grow(static_cast<DWORD>(target))) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    return true;
}

// `call(buffer, size, &needed)` returns the platform call's BOOL.
// On true the answer is in `buffer`.
template <class Call>
bool GrowingQuery(HeapBuffer& buffer, Call call)
{
    // A service manager that keeps asking for more is not waited on forever.
    for (int tries = 0; tries < 64; ++tries) {
        DWORD needed = 0;
        if (call(buffer.get(), buffer.size(), &needed))
            return true;
        DWORD error = ::GetLastError();
        if (error != ERROR_MORE_DATA && error != ERROR_INSUFFICIENT_BUFFER)
            return false;
        // Never retried with a block that did not grow.
        if (needed == 0) {
            ::SetLastError(error);
            return false;
        }
        if (!GrowForAnswer(buffer, needed))
            return false;
    }
    return false;
}

} // namespace corvel
