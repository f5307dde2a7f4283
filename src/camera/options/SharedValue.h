#pragma once

#include <atomic>

namespace VexaCore {

// A kept option value that other threads read while the facade's thread sets it: a relaxed
// atomic (each value stands alone; nothing is published through it) that copies by value, so
// that the option classes keep their plain copy semantics.
template <class T>
class SharedValue
{
public:
    constexpr SharedValue() = default;
    constexpr explicit SharedValue(T value) : value_(value) {}
    SharedValue(const SharedValue& other) : value_(other.Get()) {}
    SharedValue& operator=(const SharedValue& other)
    {
        Set(other.Get());
        return *this;
    }

    T Get() const { return value_.load(std::memory_order_relaxed); }
    void Set(T value) { value_.store(value, std::memory_order_relaxed); }

private:
    std::atomic<T> value_{};
};

}   // namespace VexaCore
