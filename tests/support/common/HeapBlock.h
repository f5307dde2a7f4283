#pragma once

#include <cstring>
#include <initializer_list>
#include <memory>

namespace VexaTest {

// A heap block of exactly the given size, so that AddressSanitizer fails a test on a single
// byte read or written past its end (a std::vector or a stack array may have slack).
template <typename T = unsigned char>
class HeapBlock
{
public:
    explicit HeapBlock(size_t count, T fill = T()) : count_(count), data_(new T[count])
    {
        for (size_t i = 0; i < count; ++i)
            data_[i] = fill;
    }
    HeapBlock(std::initializer_list<T> values) : HeapBlock(values.size())
    {
        size_t i = 0;
        for (T value : values)
            data_[i++] = value;
    }

    T* get() { return data_.get(); }
    const T* get() const { return data_.get(); }
    T& operator[](size_t i) { return data_[i]; }
    size_t size() const { return count_; }

private:
    size_t count_;
    std::unique_ptr<T[]> data_;
};

// A block holding exactly the characters of text, with its terminator or without one.
inline HeapBlock<char> HeapText(const char* text, bool terminated = true)
{
    HeapBlock<char> block(std::strlen(text) + (terminated ? 1 : 0));
    std::memcpy(block.get(), text, block.size());
    return block;
}

} // namespace VexaTest
