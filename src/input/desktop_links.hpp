#pragma once
// What the input router does to the local desktop besides deciding routes: show or hide the cursor,
// warp the pointer, and command the focus guard. The Windows half implements the pointer over the
// desktop seam; the focus guard of the capture thread fills the guard link.
#include <cstdint>
#include <mutex>
#include <optional>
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
    // Where the cursor is, as an integer OS point; none when the desktop cannot tell.
    virtual std::optional<std::pair<std::int32_t, std::int32_t>> cursor_os_position() = 0;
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

// The router's guard until the desktop's focus guard is attached, and after it is detached: commands
// go nowhere then. Lock order: the router's mutex, then this one, then the guard's own.
class FocusGuardLink final : public FocusGuard {
public:
    void attach(FocusGuard* guard) {
        std::lock_guard lock(mu_);
        guard_ = guard;
    }
    bool command(bool on) override {
        std::lock_guard lock(mu_);
        return guard_ ? guard_->command(on) : true;
    }
    bool anchor(double x, double y) override {
        std::lock_guard lock(mu_);
        return guard_ ? guard_->anchor(x, y) : true;
    }

private:
    std::mutex mu_;
    FocusGuard* guard_ = nullptr;
};

}  // namespace korvane::input
