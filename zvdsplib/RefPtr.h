// Intrusive smart pointer over anything with AddRef and Release: the
// system's own reference-counted classes and COM interfaces alike.
#pragma once

#include <cstddef>
#include <utility>

template <class T>
class CRefPtr {
public:
    CRefPtr() = default;
    CRefPtr(std::nullptr_t) {}
    // Takes over a reference the caller already holds.
    explicit CRefPtr(T* attach) : p(attach) {}
    CRefPtr(const CRefPtr& other) : p(other.p) { if (p) p->AddRef(); }
    CRefPtr(CRefPtr&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
    template <class U>
    CRefPtr(const CRefPtr<U>& other) : p(other.get()) { if (p) p->AddRef(); }
    ~CRefPtr() { if (p) p->Release(); }

    // Adds a reference to a pointer the caller only borrows.
    static CRefPtr AddRefFrom(T* borrowed)
    {
        if (borrowed)
            borrowed->AddRef();
        return CRefPtr(borrowed);
    }

    CRefPtr& operator=(const CRefPtr& other)
    {
        T* old = p;
        p = other.p;
        if (p)
            p->AddRef();
        if (old)
            old->Release();
        return *this;
    }
    CRefPtr& operator=(CRefPtr&& other) noexcept
    {
        if (this != &other) {
            T* old = std::exchange(p, std::exchange(other.p, nullptr));
            if (old)
                old->Release();
        }
        return *this;
    }
    CRefPtr& operator=(std::nullptr_t) { reset(); return *this; }

    void reset()
    {
        if (T* old = std::exchange(p, nullptr))
            old->Release();
    }
    // Releases the current target and hands out the slot for an out-parameter.
    T** put() { reset(); return &p; }
    void** put_void() { return reinterpret_cast<void**>(put()); }
    // Ownership leaves with the pointer.
    T* detach() { return std::exchange(p, nullptr); }

    T* get() const { return p; }
    T* operator->() const { return p; }
    T& operator*() const { return *p; }
    explicit operator bool() const { return p != nullptr; }
    bool operator!() const { return p == nullptr; }
    bool operator==(const CRefPtr& other) const { return p == other.p; }
    bool operator==(std::nullptr_t) const { return p == nullptr; }

private:
    T* p = nullptr;
};

// Creates a reference-counted object whose initial reference the pointer owns.
template <class T, class... Args>
CRefPtr<T> MakeRef(Args&&... args)
{
    return CRefPtr<T>(new T(std::forward<Args>(args)...));
}
