#include "sim/shell/notification_area.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>

#include "util/fs.hpp"

namespace korvane::sim {

namespace {
constexpr std::uint32_t kErrorCannotFindClass = 1407;
constexpr std::uint8_t kIcoHeader[] = {0, 0, 1, 0};
}  // namespace

win::WinResult<win::ModuleHandle> NotificationArea::get_module_handle() { return win::ModuleHandle{0x400000}; }

win::WinResult<std::uint16_t> NotificationArea::register_class(const win::TrayWindowClass& window_class) {
    std::lock_guard lock(mu_);
    if (fail_register_) {
        const auto code = *std::exchange(fail_register_, std::nullopt);
        return std::unexpected(win::WinError{code});
    }
    if (classes_.contains(window_class.class_name)) return std::unexpected(win::WinError{win::kErrorClassAlreadyExists});
    classes_.emplace(window_class.class_name, window_class);
    return static_cast<std::uint16_t>(0xC000 + classes_.size());
}

std::optional<win::WindowProc> NotificationArea::proc_of(win::WindowHandle window) {
    std::lock_guard lock(mu_);
    auto w = windows_.find(window.value);
    if (w == windows_.end()) return std::nullopt;
    auto c = classes_.find(w->second.class_name);
    if (c == classes_.end()) return std::nullopt;
    return c->second.proc;
}

win::WinResult<win::WindowHandle> NotificationArea::create_message_window(const std::string& class_name,
                                                                          win::ModuleHandle, win::LParam create_param) {
    win::WindowHandle handle;
    {
        std::lock_guard lock(mu_);
        if (fail_create_) {
            const auto code = *std::exchange(fail_create_, std::nullopt);
            return std::unexpected(win::WinError{code});
        }
        if (!classes_.contains(class_name)) return std::unexpected(win::WinError{kErrorCannotFindClass});
        handle = win::WindowHandle{next_window_++};
        windows_.emplace(handle.value, Window{std::this_thread::get_id(), class_name, 0});
    }
    if (auto proc = proc_of(handle)) (*proc)(handle, win::kWmNcCreate, 0, create_param);
    cv_.notify_all();
    return handle;
}

std::intptr_t NotificationArea::get_window_long_ptr(win::WindowHandle window, int index) {
    std::lock_guard lock(mu_);
    auto w = windows_.find(window.value);
    if (w == windows_.end() || index != win::kGwlpUserData) return 0;
    return w->second.user_data;
}

std::intptr_t NotificationArea::set_window_long_ptr(win::WindowHandle window, int index, std::intptr_t value) {
    std::lock_guard lock(mu_);
    auto w = windows_.find(window.value);
    if (w == windows_.end() || index != win::kGwlpUserData) return 0;
    return std::exchange(w->second.user_data, value);
}

win::LResult NotificationArea::def_window_proc(win::WindowHandle, std::uint32_t message, win::WParam, win::LParam) {
    return message == win::kWmNcCreate ? 1 : 0;
}

bool NotificationArea::destroy_window(win::WindowHandle window) {
    auto proc = proc_of(window);
    if (!proc) return false;
    (*proc)(window, win::kWmDestroy, 0, 0);
    {
        std::lock_guard lock(mu_);
        windows_.erase(window.value);
    }
    cv_.notify_all();
    return true;
}

void NotificationArea::post_quit_message(int exit_code) {
    {
        std::lock_guard lock(mu_);
        queues_[std::this_thread::get_id()].quit = exit_code;
    }
    cv_.notify_all();
}

int NotificationArea::get_message(win::Message& message) {
    std::unique_lock lock(mu_);
    Queue& q = queues_[std::this_thread::get_id()];
    cv_.wait(lock, [&] { return !q.messages.empty() || q.quit.has_value(); });
    // WM_QUIT comes only once the queue is otherwise empty.
    if (!q.messages.empty()) {
        message = q.messages.front();
        q.messages.pop_front();
        return 1;
    }
    message = win::Message{};
    message.message = win::kWmQuit;
    message.wparam = static_cast<win::WParam>(*q.quit);
    q.quit.reset();
    return 0;
}

bool NotificationArea::translate_message(const win::Message&) { return false; }

win::LResult NotificationArea::dispatch_message(const win::Message& message) {
    auto proc = proc_of(message.hwnd);
    const win::LResult r = proc ? (*proc)(message.hwnd, message.message, message.wparam, message.lparam) : 0;
    cv_.notify_all();
    return r;
}

win::WinResult<void> NotificationArea::post_message(win::WindowHandle window, std::uint32_t message, win::WParam wparam,
                                                    win::LParam lparam) {
    {
        std::lock_guard lock(mu_);
        auto w = windows_.find(window.value);
        if (w == windows_.end()) return std::unexpected(win::WinError{win::kErrorInvalidWindowHandle});
        win::Message m;
        m.hwnd = window;
        m.message = message;
        m.wparam = wparam;
        m.lparam = lparam;
        queues_[w->second.thread].messages.push_back(m);
    }
    cv_.notify_all();
    return {};
}

win::WinResult<win::IconHandle> NotificationArea::load_icon_file(const std::filesystem::path& path, int, int) {
    auto bytes = read_file(path);
    if (!bytes || bytes->size() < 6 || !std::equal(std::begin(kIcoHeader), std::end(kIcoHeader), bytes->begin())) {
        return std::unexpected(win::WinError{2});
    }
    std::lock_guard lock(mu_);
    const win::IconHandle icon = next_icon_++;
    icon_files_.emplace(icon, path);
    return icon;
}

win::IconHandle NotificationArea::load_default_application_icon() { return kDefaultApplicationIcon; }

bool NotificationArea::shell_notify_icon(std::uint32_t operation, const win::NotifyIconData& data) {
    {
        std::lock_guard lock(mu_);
        const auto key = std::pair(data.window.value, data.id);
        if (operation == win::kNimAdd) {
            if (fail_notify_add_) {
                fail_notify_add_ = false;
                return false;
            }
            if (!windows_.contains(data.window.value) || icons_.contains(key)) return false;
            icons_.emplace(key, data);
        } else if (operation == win::kNimDelete) {
            if (icons_.erase(key) == 0) return false;
        } else {
            return false;
        }
    }
    cv_.notify_all();
    return true;
}

bool NotificationArea::get_cursor_pos(win::Point& point) {
    point = win::Point{1500, 1150};
    return true;
}

bool NotificationArea::set_foreground_window(win::WindowHandle window) {
    std::lock_guard lock(mu_);
    foreground_ = window;
    return true;
}

win::MenuHandle NotificationArea::create_popup_menu() {
    std::lock_guard lock(mu_);
    const win::MenuHandle menu = next_menu_++;
    menus_.emplace(menu, std::vector<MenuItem>{});
    return menu;
}

bool NotificationArea::append_menu(win::MenuHandle menu, std::uint32_t flags, std::uint32_t id, const std::string& text) {
    std::lock_guard lock(mu_);
    auto m = menus_.find(menu);
    if (m == menus_.end()) return false;
    m->second.push_back(MenuItem{flags, id, (flags & win::kMfSeparator) ? std::string() : text});
    return true;
}

std::uint32_t NotificationArea::track_popup_menu(win::MenuHandle menu, std::uint32_t, std::int32_t, std::int32_t,
                                                 win::WindowHandle) {
    std::uint32_t chosen = 0;
    {
        std::lock_guard lock(mu_);
        auto m = menus_.find(menu);
        if (m == menus_.end()) return 0;
        std::vector<std::string> texts;
        for (const auto& item : m->second) texts.push_back(item.text);
        menus_shown_.push_back(std::move(texts));
        std::optional<std::uint32_t> answer;
        if (!menu_answers_.empty()) {
            answer = menu_answers_.front();
            menu_answers_.pop_front();
        }
        if (answer) {
            for (const auto& item : m->second) {
                if (!(item.flags & win::kMfSeparator) && item.id == *answer) chosen = item.id;
            }
        }
    }
    cv_.notify_all();
    return chosen;
}

bool NotificationArea::destroy_menu(win::MenuHandle menu) {
    std::lock_guard lock(mu_);
    return menus_.erase(menu) == 1;
}

bool NotificationArea::notify_icon_window(std::uint32_t mouse_message) {
    win::WindowHandle window;
    std::uint32_t callback = 0;
    {
        std::lock_guard lock(mu_);
        if (icons_.empty()) return false;
        const auto& icon = icons_.begin()->second;
        window = icon.window;
        callback = icon.callback_message;
    }
    return post_message(window, callback, 1, static_cast<win::LParam>(mouse_message)).has_value();
}

bool NotificationArea::click() { return notify_icon_window(win::kWmLButtonUp); }
bool NotificationArea::double_click() { return notify_icon_window(win::kWmLButtonDblClk); }

bool NotificationArea::right_click(std::optional<std::uint32_t> choice) {
    {
        std::lock_guard lock(mu_);
        if (icons_.empty()) return false;
        menu_answers_.push_back(choice);
    }
    return notify_icon_window(win::kWmRButtonUp);
}

void NotificationArea::fail_register_class(std::uint32_t code) {
    std::lock_guard lock(mu_);
    fail_register_ = code;
}

void NotificationArea::fail_create_window(std::uint32_t code) {
    std::lock_guard lock(mu_);
    fail_create_ = code;
}

void NotificationArea::fail_notify_add() {
    std::lock_guard lock(mu_);
    fail_notify_add_ = true;
}

std::optional<win::NotifyIconData> NotificationArea::icon() {
    std::lock_guard lock(mu_);
    if (icons_.empty()) return std::nullopt;
    return icons_.begin()->second;
}

std::optional<std::filesystem::path> NotificationArea::icon_file() {
    std::lock_guard lock(mu_);
    if (icons_.empty()) return std::nullopt;
    auto f = icon_files_.find(icons_.begin()->second.icon);
    if (f == icon_files_.end()) return std::nullopt;
    return f->second;
}

std::vector<std::vector<std::string>> NotificationArea::menus_shown() {
    std::lock_guard lock(mu_);
    return menus_shown_;
}

std::size_t NotificationArea::windows() {
    std::lock_guard lock(mu_);
    return windows_.size();
}

bool NotificationArea::wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    // `done` may read state that this object does not guard (the tray's event queue), so a change can
    // slip between the check and the wait; the short wake-ups bound what such a slip costs.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        std::unique_lock lock(mu_);
        if (cv_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(10))) ==
                std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= deadline) {
            lock.unlock();
            return done();
        }
    }
}

}  // namespace korvane::sim
