#include "bulk_routing.hpp"

#include "net/bulk.hpp"
#include "net/bulk_channel.hpp"

namespace korvane::test {

using namespace protocol;

std::vector<WireMessage> large_file_transfer() {
    ClipFileEntry file{.id = 11, .kind = ClipFileKind::File, .parent_id = std::nullopt, .name = "big.bin",
                       .relative_path = "big.bin", .size = 600 * 1024, .checksum = 1};
    std::vector<WireMessage> out{ClipFilesOffer{.batch_id = 5, .files = {file}, .cut = false},
                                 ClipFileStart{.transfer_id = 9, .id = 11, .target_id = 0, .name = "big.bin",
                                               .size = 600 * 1024, .checksum = 1}};
    for (std::uint32_t seq = 0; seq < 3; ++seq) {
        out.push_back(ClipFileChunk{.transfer_id = 9, .id = 11, .target_id = 0, .seq = seq,
                                    .data = Bytes(200 * 1024, static_cast<std::uint8_t>(seq))});
    }
    out.push_back(ClipFileEnd{.transfer_id = 9, .id = 11, .target_id = 0});
    return out;
}

}  // namespace korvane::test
