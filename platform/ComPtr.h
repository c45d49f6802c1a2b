/*
 * Holds one counted reference and gives it up when destroyed, reset or moved from. A pointer
 * received through put() is taken over without AddRef, while retain() adds a reference of its own;
 * get() only lends the pointer.
 */
#pragma once
// Owning pointer to a COM interface: Release on scope exit.
#include <windows.h>
#include <unknwn.h>
#include <utility>

namespace corvel {

template <class T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        // Without this check a self-move would release the object and leave the pointer empty.
        if (this != &other) {
            reset();
            m_p = std::exchange(other.m_p, nullptr);
        }
        return *this;
    }

    // A further owner of an object already held elsewhere.
    static ComPtr retain(T* p) noexcept
    {
        ComPtr owner;
        if (p)
            p->AddRef();
        owner.m_p = p;
        return owner;
    }

    T* get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }
    // Releases the present object first, so the call that fills the slot cannot overwrite a
    // reference still owned.
    T** put() noexcept
    {
        reset();
        return &m_p;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }
    void reset() noexcept
    {
        // The member is null before Release runs, so code re-entered from there finds this owner
        // empty.
        if (m_p)
            std::exchange(m_p, nullptr)->Release();
    }

private:
    T* m_p = nullptr;
};

} // namespace corvel
