#pragma once
// The injection worker: one thread that replays the input peers send on this machine's desktop, in
// the order the coalescer delivered it. Everything it injects carries the self-injection marker (the
// wheel excepted) and every key and move first arms an echo expectation, so that this machine's own
// hooks let the injected events through. It keeps the keys and buttons it holds down, releases them
// when the focus moves or the driving machine goes offline, and hands focus messages to the router.
//
// Locks: the injected state and the router are taken one after the other, never together.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "input/capture.hpp"
#include "input/inject_item.hpp"
#include "util/channel.hpp"
#include "util/part.hpp"
#include "win/desktop_input.hpp"
#include "win/display.hpp"
#include "win/input/display_wake.hpp"

namespace korvane::input {

// The longest wait for the next item before the worker looks at its running flag again.
inline constexpr std::chrono::milliseconds kInjectWait{250};

// Wheel units to notches: 0 stays 0, a small scroll (below 60) is one notch its way, else the nearest
// notch with halves away from zero. In 64 bits: the wire carries 32-bit values.
std::int64_t scroll_to_notches(std::int64_t v);

// What the worker injects with: the capture whose echo counters, injected state and router it
// shares with the capture side, and the desktop and display the capture was made over (both outlive
// the worker). With `wake`, a sleeping display is woken before each injected move.
class Injector {
public:
    Injector(std::shared_ptr<InputCapture> capture, win::DesktopInput& desktop, const win::Display& display,
             bool trace, std::shared_ptr<DisplayWake> wake = nullptr);

    // Injects one event; a failure is logged and nothing else happens.
    void simulate_input(const CapturedEvent& event);
    // One message a peer sent: injected, handed to the router, or ignored for kinds without meaning here.
    void dispatch(const net::IncomingMessage& item);
    // Releases every key and button injection holds (buttons first, then keys, in press order).
    void release_injected_state(std::string_view reason);
    // Whether `machine` (device id, else address) pressed something that injection still holds.
    bool holds_presses_of(const std::string& machine);

    InputCapture& capture() { return *capture_; }
    bool trace() const { return trace_; }

private:
    void focus(const protocol::InputFocus& f);
    // After an injected press: its sender holds it; once nothing is held, nobody does.
    void note_holder(const net::IncomingMessage& item, bool press);
    void log_injected(std::string_view event, const std::string& details, Clock::steady_time started);

    std::shared_ptr<InputCapture> capture_;
    win::DesktopInput& desktop_;
    const win::Display& display_;
    bool trace_;
    std::shared_ptr<DisplayWake> wake_;
};

// The worker's loop: until `running` is false or the channel is closed. Moves queued behind a move of
// the same source are dropped in favour of the newest.
void inject_worker(Receiver<InjectItem>& rx, const std::atomic<bool>& running, Injector& injector);

// The worker as a part of the core: an unnamed thread; a stop is seen within kInjectWait.
class InjectWorker final : public CorePart {
public:
    InjectWorker(Receiver<InjectItem> rx, std::shared_ptr<Injector> injector);

    void request_stop() override { thread_.request_stop(); }
    bool finished() const override { return thread_.finished(); }

private:
    PartThread thread_;
};

}  // namespace korvane::input
