#pragma once
#include <cstdint>

namespace korvane::protocol {

// The sizes of one sealed frame, as its writer or reader last saw it.
struct FrameStats {
    std::uint64_t plain_bytes = 0;      // the encoded message
    std::uint64_t encrypted_bytes = 0;  // ciphertext with its tag
    std::uint64_t payload_bytes = 0;    // the body length in the frame's length field
    std::uint64_t wire_bytes = 0;       // the whole frame
    friend bool operator==(const FrameStats&, const FrameStats&) = default;
};

}  // namespace korvane::protocol
