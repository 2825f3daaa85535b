#pragma once
// Received files that belong to no offer (a peer pushed them) land in the clipboard cache: each
// under a name of its own, reserved by creating it exclusively so that two transfers never share
// one, its bytes written to "<name>.korvane-part" beside it and renamed onto the reserved name
// (never over anything else) once the transfer verified. A part file that does not reach that end
// (a failed, cancelled, replaced or abandoned transfer) is removed with its reservation.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "clipboard/receive_stream.hpp"
#include "util/error.hpp"
#include "util/time.hpp"

namespace korvane::clipboard {

inline constexpr std::string_view kPartFileSuffix = ".korvane-part";

// The part path beside a final path: "<last component>.korvane-part", or "clipboard-file.korvane-part"
// when the final path has no last component that is text.
std::filesystem::path part_file_name(const std::filesystem::path& final_path);

// A name reserved in a directory: the empty file this machine created there, known by its identity so
// that a later step removes or replaces only that file.
struct ReservedName {
    std::filesystem::path path;
    dev_t dev = 0;
    ino_t ino = 0;
};

// Reserves a name for a received file in `directory`: sanitize_file_name(name) when that is free,
// else "stem (n).ext" for the first free n up to 9999, else "<fresh id>-<name>". Each candidate is
// created exclusively (no link followed), so the result is this call's alone.
Result<ReservedName> unique_file_name(const std::filesystem::path& directory, std::string_view name,
                                      const Clock& clock = system_clock());

// True when `reserved` still names the file that was reserved (not replaced by something else).
bool still_reserved(const ReservedName& reserved);

class PartFile {
public:
    // Creates the final path's folder (with its parents), removes a stale part file and creates the
    // part file afresh, exclusively.
    static Result<PartFile> open(ReservedName final_name);
    PartFile(PartFile&& o) noexcept
        : final_(std::move(o.final_)), part_(std::move(o.part_)), fd_(std::exchange(o.fd_, -1)),
          finalized_(std::exchange(o.finalized_, true)) {}
    // Whatever this one held is discarded first.
    PartFile& operator=(PartFile&& o) noexcept {
        if (this != &o) {
            discard();
            final_ = std::move(o.final_);
            part_ = std::move(o.part_);
            fd_ = std::exchange(o.fd_, -1);
            finalized_ = std::exchange(o.finalized_, true);
        }
        return *this;
    }
    // Unless finalized: closes and removes the part file and the reservation.
    ~PartFile();

    Status append(std::span<const std::uint8_t> bytes);
    // Moves the part file onto the reserved final name; fails (and removes the part file) when that
    // name no longer holds the reservation or the rename fails.
    Status finalize();
    // Closes and removes the part file and the reservation now.
    void discard();

    const std::filesystem::path& final_path() const { return final_.path; }
    const std::filesystem::path& part_path() const { return part_; }

private:
    PartFile(ReservedName final_name, std::filesystem::path part, int fd)
        : final_(std::move(final_name)), part_(std::move(part)), fd_(fd) {}

    ReservedName final_;
    std::filesystem::path part_;
    int fd_ = -1;
    bool finalized_ = false;
};

// Where an incoming file transfer's bytes go: the stream of a reader, or a part file.
using ReceiveSink = std::variant<ReceiveStreamPtr, PartFile>;

// A stream sink is cancelled; a part file is closed and removed with its reservation.
void discard_receive_sink(ReceiveSink& sink);

}  // namespace korvane::clipboard
