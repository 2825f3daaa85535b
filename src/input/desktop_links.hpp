#pragma once
// What the input router does to the local desktop besides deciding routes: show or hide the cursor,
// warp the pointer, and command the focus guard. The Windows half implements the pointer over the
// desktop seam; the focus guard fills the guard link (until it exists, NoFocusGuard stands in).
#include <cstdint>
#include <utility>

#include "util/error.hpp"

namespace korvane::input {

class LocalPointer {
public:
    virtual ~LocalPointer() = default;
    // ShowCursor until the display counter reaches the wanted state (at most 32 calls).
    virtual void set_cursor_visible(bool visible) = 0;
    // One absolute SendInput move to a point in program pixels.
    virtual Status move_cursor_absolute(double x, double y) = 0;
    // The integer OS point of a point in program pixels.
    virtual std::pair<std::int32_t, std::int32_t> pointer_to_os(double x, double y) = 0;
};

class FocusGuard {
public:
    virtual ~FocusGuard() = default;
    // Active {on} and Anchor {x, y}; false when the guard could not take the command.
    virtual bool command(bool on) = 0;
    virtual bool anchor(double x, double y) = 0;
};

class NoFocusGuard final : public FocusGuard {
public:
    bool command(bool) override { return true; }
    bool anchor(double, double) override { return true; }
};

}  // namespace korvane::input
