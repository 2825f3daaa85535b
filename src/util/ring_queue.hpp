#pragma once
// A double-ended queue on one circular buffer that grows by doubling and never shrinks, so a queue that
// has reached its working size allocates nothing more (std::deque allocates and frees a block every
// few elements of a large type). Erasing in the middle moves the shorter side.
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace korvane {

template <class T>
class RingQueue {
public:
    RingQueue() = default;
    RingQueue(RingQueue&& o) noexcept
        : buf_(std::exchange(o.buf_, nullptr)), cap_(std::exchange(o.cap_, 0)), head_(std::exchange(o.head_, 0)),
          size_(std::exchange(o.size_, 0)) {}
    RingQueue& operator=(RingQueue&& o) noexcept {
        if (this != &o) {
            destroy();
            buf_ = std::exchange(o.buf_, nullptr);
            cap_ = std::exchange(o.cap_, 0);
            head_ = std::exchange(o.head_, 0);
            size_ = std::exchange(o.size_, 0);
        }
        return *this;
    }
    RingQueue(const RingQueue&) = delete;
    RingQueue& operator=(const RingQueue&) = delete;
    ~RingQueue() { destroy(); }

    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }

    T& operator[](std::size_t i) { return *slot(i); }
    const T& operator[](std::size_t i) const { return *slot(i); }
    T& front() { return *slot(0); }

    void push_back(T value) {
        if (size_ == cap_) grow();
        ::new (static_cast<void*>(raw(size_))) T(std::move(value));
        ++size_;
    }
    void pop_front() {
        std::destroy_at(slot(0));
        head_ = (head_ + 1) % cap_;
        --size_;
    }
    // Removes element i; the order of the others is kept.
    void erase(std::size_t i) {
        if (i < size_ / 2) {
            for (std::size_t k = i; k > 0; --k) *slot(k) = std::move(*slot(k - 1));
            pop_front();
        } else {
            for (std::size_t k = i; k + 1 < size_; ++k) *slot(k) = std::move(*slot(k + 1));
            std::destroy_at(slot(size_ - 1));
            --size_;
        }
    }
    void clear() {
        while (size_ > 0) pop_front();
        head_ = 0;
    }

private:
    void* raw(std::size_t i) const { return buf_ + ((head_ + i) % cap_) * sizeof(T); }
    T* slot(std::size_t i) const { return std::launder(static_cast<T*>(raw(i))); }

    void grow() {
        const std::size_t cap = cap_ == 0 ? 8 : cap_ * 2;
        auto* next = static_cast<std::byte*>(::operator new(cap * sizeof(T), std::align_val_t{alignof(T)}));
        for (std::size_t i = 0; i < size_; ++i) {
            ::new (static_cast<void*>(next + i * sizeof(T))) T(std::move(*slot(i)));
            std::destroy_at(slot(i));
        }
        release();
        buf_ = next;
        cap_ = cap;
        head_ = 0;
    }
    void release() {
        if (buf_) ::operator delete(buf_, std::align_val_t{alignof(T)});
    }
    void destroy() {
        clear();
        release();
        buf_ = nullptr;
        cap_ = 0;
    }

    std::byte* buf_ = nullptr;
    std::size_t cap_ = 0;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

}  // namespace korvane
