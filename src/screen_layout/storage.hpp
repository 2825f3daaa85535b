#pragma once
// screen_layout.bin: the current record and every older form that earlier versions wrote. Since a
// record decodes from any bytes that begin with it, the newest form is tried first and the shorter,
// older ones after it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "screen_layout/model.hpp"
#include "util/error.hpp"

namespace korvane::screen_layout {

// ---- older stored forms ---------------------------------------------------------------------------

struct PreviousScreenNode {
    ScreenNodeId id;
    std::optional<std::string> device_id;
    std::string label;
    bool online = false;
    bool enabled = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t w = 0;
    std::uint32_t h = 0;
};
template <class Ar>
void record_fields(Ar& ar, PreviousScreenNode& v) {
    ar(v.id, v.device_id, v.label, v.online, v.enabled, v.x, v.y, v.w, v.h);
}

// PreviousScreenNode with the display scale after it.
struct StoredScreenNodeV2 : PreviousScreenNode {
    std::uint32_t scale_milli = 1000;
};
template <class Ar>
void record_fields(Ar& ar, StoredScreenNodeV2& v) {
    record_fields(ar, static_cast<PreviousScreenNode&>(v));
    ar(v.scale_milli);
}

struct LegacyScreenNode {
    ScreenNodeId id;
    std::string label;
    bool online = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t w = 0;
    std::uint32_t h = 0;
};
template <class Ar>
void record_fields(Ar& ar, LegacyScreenNode& v) { ar(v.id, v.label, v.online, v.x, v.y, v.w, v.h); }

struct StoredScreenLayoutV3 {
    std::vector<StoredScreenNodeV2> screens;
    std::vector<StoredScreenNodeV2> deleted;
    std::vector<StoredScreenNodeV2> recent;
};
template <class Ar>
void record_fields(Ar& ar, StoredScreenLayoutV3& v) { ar(v.screens, v.deleted, v.recent); }

struct StoredScreenLayoutV2 {
    std::vector<StoredScreenNodeV2> screens;
    std::vector<StoredScreenNodeV2> deleted;
};
template <class Ar>
void record_fields(Ar& ar, StoredScreenLayoutV2& v) { ar(v.screens, v.deleted); }

struct StoredScreenLayoutV1 {
    std::vector<StoredScreenNodeV2> screens;
};
template <class Ar>
void record_fields(Ar& ar, StoredScreenLayoutV1& v) { ar(v.screens); }

// Older nodes carry no stamps: versions 1, sources 0 (normalisation fills the sources in).
std::vector<ScreenNode> upgrade_stored_nodes(const std::vector<StoredScreenNodeV2>& nodes);

// The layout held in the bytes of a screen_layout.bin, in whichever form they are, before
// normalisation; none when no form decodes.
std::optional<ScreenLayout> decode_stored_screen_layout(std::span<const std::uint8_t> bytes);

// ---- the file ------------------------------------------------------------------------------------

// Reads screen_layout.bin, falls back to the default layout when it is missing, unreadable or in no
// known form (such a file is kept aside first), and normalises the result for a screen of w x h pixels
// at the given scale.
ScreenLayout load_screen_layout(std::uint32_t w, std::uint32_t h, std::uint32_t scale_milli,
                                const Clock& clock = system_clock());

// Replaces screen_layout.bin with the layout (current form) through a temporary file, so that a reader
// or a crash never meets half a file. Without a data folder nothing is kept and the result is success.
Status save_screen_layout(const ScreenLayout& layout);

}  // namespace korvane::screen_layout
