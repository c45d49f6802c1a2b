#pragma once
// Every variable-sized answer of the service manager is read the same way:
// ask, grow the heap block to the size the call reports, ask again.
#include "platform/HeapBuffer.h"

namespace corvel {

// A size reported by a (perhaps remote) service manager is input: no real
// answer needs more than this, and a larger one fails as if the heap had
// refused it.
inline constexpr DWORD kMaxAnswerSize = 16u << 20;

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
        // Some calls report only what did not fit (the enumeration, when
        // services appeared since the last try): grow past the current size
        // then. Never retry with a block that did not grow.
        ULONGLONG target = needed > buffer.size() ? needed : ULONGLONG(buffer.size()) + needed;
        if (needed == 0 || target <= buffer.size())
            return false;
        if (target > kMaxAnswerSize || !buffer.grow(static_cast<DWORD>(target))) {
            ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
    }
    return false;
}

} // namespace corvel
