#pragma once
// The nonces of the last announcements discovery accepted. Anyone who captured a sealed announcement
// can send it again from wherever they like, and it still opens; a copy of one already accepted says
// nothing new and is ignored. The memory is bounded: the oldest nonce goes first.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>

#include "crypto/crypto.hpp"

namespace korvane::discovery {

class NonceMemory {
public:
    // Far more announcements than a LAN of cores sends within a few minutes.
    static constexpr std::size_t kCapacity = 4096;

    // True when the nonce is new (it is then remembered); false for a repeat.
    bool remember(const crypto::Nonce& nonce) {
        if (!seen_.insert(nonce).second) return false;
        order_.push_back(nonce);
        if (order_.size() > kCapacity) {
            seen_.erase(order_.front());
            order_.pop_front();
        }
        return true;
    }
    void clear() {
        seen_.clear();
        order_.clear();
    }
    std::size_t size() const { return order_.size(); }

private:
    std::set<crypto::Nonce> seen_;
    std::deque<crypto::Nonce> order_;
};

}  // namespace korvane::discovery
