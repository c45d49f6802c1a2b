#pragma once
// One owner template for every kind of platform handle: the handle is closed
// when its owner goes out of scope, so no handle outlives the action that
// opened it.
#include <windows.h>
#include <utility>

namespace corvel {

// The value that means "no handle": null for most kinds.
struct NullHandle {
    template <class T> static T value() noexcept { return T{}; }
};

template <class T, auto Close, class Empty = NullHandle>
class UniqueHandle {
    static T invalid() noexcept { return Empty::template value<T>(); }

public:
    UniqueHandle() noexcept = default;
    explicit UniqueHandle(T value) noexcept : m_value(value) {}
    ~UniqueHandle() { reset(); }

    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : m_value(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    T get() const noexcept { return m_value; }
    explicit operator bool() const noexcept { return m_value != invalid(); }

    T release() noexcept { return std::exchange(m_value, invalid()); }
    void reset() noexcept { reset(invalid()); }
    void reset(T value) noexcept
    {
        T old = std::exchange(m_value, value);
        if (old != invalid())
            Close(old);
    }
    // For out-parameters of platform calls.
    T* put() noexcept
    {
        reset();
        return &m_value;
    }

private:
    T m_value = invalid();
};

} // namespace corvel
