#pragma once
// A block from the process heap, for the answers the platform fills.
#include <windows.h>
#include <utility>

namespace corvel {

class HeapBuffer {
public:
    HeapBuffer() noexcept = default;
    ~HeapBuffer() { reset(); }
    HeapBuffer(const HeapBuffer&) = delete;
    HeapBuffer& operator=(const HeapBuffer&) = delete;

    void* get() const noexcept { return m_p; }
    template <class T> T* as() const noexcept { return static_cast<T*>(m_p); }
    DWORD size() const noexcept { return m_size; }

    // Grows (or first allocates) the block; false leaves the block as it was.
    // Not zeroed: the platform call that fills it says how much it wrote.
    bool grow(DWORD size) noexcept
    {
        HANDLE heap = ::GetProcessHeap();
        void* p = m_p ? ::HeapReAlloc(heap, 0, m_p, size) : ::HeapAlloc(heap, 0, size);
        if (!p)
            return false;
        m_p = p;
        m_size = size;
        return true;
    }
    // Hands the block to the caller, who frees it with HeapFree.
    void* release() noexcept
    {
        m_size = 0;
        return std::exchange(m_p, nullptr);
    }
    void reset() noexcept
    {
        if (m_p)
            ::HeapFree(::GetProcessHeap(), 0, std::exchange(m_p, nullptr));
        m_size = 0;
    }

private:
    void* m_p = nullptr;
    DWORD m_size = 0;
};

} // namespace corvel
