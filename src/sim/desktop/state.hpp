#pragma once
// Inside the simulated desktop: its one mutex and what it guards, shared by the seam members, the
// input thread and the pumps. Not for use outside src/sim/desktop/.
//
// Locking: `mu` guards everything here. It is never held while a hook procedure, a window procedure
// or anything else outside the desktop runs, so those may call back into the desktop freely.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <variant>
#include <vector>

#include "sim/desktop/desktop.hpp"

namespace korvane::sim::desktop_detail {

// A call that must run inside another thread's pump (a hook call, a message sent across threads).
// The caller waits for `done`; one that gave up sets `abandoned`, and the pump then drops the call.
struct PendingCall {
    std::function<win::LResult()> run;
    bool done = false;
    bool abandoned = false;
    win::LResult result = 0;
};
using CallPtr = std::shared_ptr<PendingCall>;

struct ThreadQueue {
    bool stalled = false;  // the pump runs nothing until released
    std::deque<win::Message> posted;
    std::deque<CallPtr> calls;
    bool quit = false;
    int quit_code = 0;
    std::condition_variable wake;  // work for the owning thread's pump
};

// The driver's view of a window is kept whole inside the record, so that a query hands out a copy
// of it and a field added to the view is one the desktop keeps.
struct WindowRecord {
    std::string class_name;
    win::WindowProc proc;
    Desktop::WindowInfo info;
};

struct HookEntry {
    win::HookHandle handle;
    win::LowLevelHookProc proc;
    win::ThreadId owner = 0;
};

struct RawRegistration {
    win::WindowHandle target;
    std::uint32_t flags = 0;
};

// Input events as the input thread takes them, from the keyboard, the mouse or SendInput.
struct KeyStroke {
    std::uint16_t vk = 0;
    std::uint16_t scan = 0;
    bool extended = false;
    bool up = false;
};
struct PointerMotion {
    bool absolute = false;
    std::int32_t dx = 0;  // relative: counts
    std::int32_t dy = 0;
    win::Point target;    // absolute: OS point
    std::int32_t raw_x = 0;  // absolute: what raw input reports (0..65535 over the virtual desktop)
    std::int32_t raw_y = 0;
};
struct ButtonChange {
    PhysicalButton button = PhysicalButton::Left;
    bool down = false;
};
struct WheelTurn {
    std::int32_t delta = 0;
    bool horizontal = false;
};
struct InputEvent {
    std::variant<KeyStroke, PointerMotion, ButtonChange, WheelTurn> what;
    bool injected = false;
    std::uint64_t extra_info = 0;
};

struct Failure {
    int remaining = 0;  // negative: every call
    std::uint32_t code = 0;
};

// Records kept for the driver's queries; the oldest go once a list holds this many.
inline constexpr std::size_t kMaxKeptRecords = 1u << 20;

template <class T>
struct KeptList {
    std::deque<T> items;
    std::size_t dropped = 0;
    void push(T v) {
        items.push_back(std::move(v));
        if (items.size() > kMaxKeptRecords) {
            items.pop_front();
            ++dropped;
        }
    }
    std::vector<T> from(std::size_t index) const {
        std::size_t start = index > dropped ? index - dropped : 0;
        if (start >= items.size()) return {};
        return {items.begin() + static_cast<std::ptrdiff_t>(start), items.end()};
    }
    std::size_t total() const { return dropped + items.size(); }
};

struct State : std::enable_shared_from_this<State> {
    State(const win::Display& d, DesktopSetup s) : display(d), setup(s) {}

    const win::Display& display;
    const DesktopSetup setup;

    std::mutex mu;
    std::condition_variable calls_done;  // a PendingCall finished
    std::condition_variable events_ready;  // the input thread has work, or must stop
    std::condition_variable idle;          // the input thread finished the queue

    // Input.
    std::deque<InputEvent> events;
    bool processing = false;
    bool stopping = false;
    win::Point cursor;
    double carry_x = 0;  // sub-pixel remainder of relative motion
    double carry_y = 0;
    int display_count = 0;
    int speed = 10;
    win::MouseThresholds thresholds{6, 10, 0};
    std::set<std::uint16_t> keys_down;
    std::array<bool, 5> buttons_down{};
    std::vector<HookEntry> hooks;  // in installation order
    std::uint64_t next_hook = 1;
    std::map<std::uint16_t, RawRegistration> raw_registrations;  // by usage (mouse, keyboard)
    std::deque<std::pair<std::int64_t, win::RawInput>> raw_records;
    std::int64_t next_raw = 1;
    KeptList<InjectedRecord> injected;
    KeptList<ApplicationEvent> application;
    std::map<DesktopCall, Failure> failures;
    std::chrono::microseconds send_input_delay{0};
    KeptList<PhysicalEventTime> physical_times;
    KeptList<BroadcastMessage> broadcasts;

    // The input desktop: its name, or the error that opening it gives.
    std::u16string input_desktop = u"Default";
    std::optional<std::uint32_t> input_desktop_denied;
    std::uint64_t next_desktop = 0x2000;
    std::set<std::uint64_t> open_desktops;
    std::optional<std::uint32_t> terminated;

    // Activation and input methods. A window that loses the foreground by hiding or going hands it
    // to the last window before it that is still there and visible, as Windows activates the next
    // window in its order.
    win::WindowHandle foreground, active, focus;
    std::vector<win::WindowHandle> previous_foreground;
    void bring_to_foreground(win::WindowHandle window);
    void foreground_passes_on();
    std::uint64_t next_ime = 0x9000;
    std::map<std::uint64_t, int> ime_cancels;  // by context

    // Windows and threads.
    std::map<win::ThreadId, std::unique_ptr<ThreadQueue>> queues;
    std::map<std::uint64_t, WindowRecord> windows;
    std::map<std::string, win::WindowClass> classes;
    std::uint16_t next_atom = 0xC000;
    std::uint64_t next_window = 0x10010;

    // Move streams; `stream_mu` guards `stream` and is never taken with `mu` held.
    std::mutex stream_mu;
    std::jthread stream;
    std::atomic<bool> stream_running{false};

    std::jthread input_thread;

    // ---- with `mu` held ----
    // The next failure planned for the call, consumed.
    std::optional<std::uint32_t> take_failure(DesktopCall call);
    // The calling thread's queue, made on first use; the queue and the thread's windows and hooks
    // go when the thread ends.
    ThreadQueue& own_queue();
    ThreadQueue* queue_of(win::ThreadId id);
    win::Point clamp_to_screen(win::Point p) const;
    void remove_window(std::uint64_t handle);
    void thread_ended(win::ThreadId id);
    void enqueue(InputEvent event);

    // Runs `call` inside the pump of thread `owner`, waiting at most `limit`; none when it did not
    // answer in time or the thread is gone. Takes `lock` (on `mu`) held and returns it held.
    std::optional<win::LResult> call_in_thread(std::unique_lock<std::mutex>& lock, win::ThreadId owner,
                                               std::function<win::LResult()> call, std::chrono::milliseconds limit);
    // Runs the calls waiting for the calling thread's pump.
    void run_pending_calls(std::unique_lock<std::mutex>& lock, ThreadQueue& queue);

    // The input thread.
    void input_loop(std::stop_token stop);
    void process(std::unique_lock<std::mutex>& lock, const InputEvent& event);
    // Calls the hooks of one kind, newest first; true when one swallowed the event.
    bool run_hooks(std::unique_lock<std::mutex>& lock, win::WParam message, const win::HookRecord& record);
    void post_raw_input(std::uint16_t usage, win::RawInput raw);
};

std::uint64_t monotonic_ns();
std::uint32_t tick_ms();
win::ThreadId this_thread_id();

// The virtual key that Windows gives a scan code injected without a virtual key.
std::uint16_t vk_for_scan(std::uint16_t scan, bool extended);

}  // namespace korvane::sim::desktop_detail
