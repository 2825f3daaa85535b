#include "sim/clipboard/clipboard.hpp"

#include <algorithm>
#include <cstring>

#include "util/text.hpp"
#include "win/wide_string.hpp"

namespace korvane::sim {

namespace {

std::vector<std::uint8_t> unicode_text_block(std::string_view utf8) {
    const std::u16string units = win::to_utf16(utf8);
    std::vector<std::uint8_t> bytes((units.size() + 1) * 2, 0);
    win::store_utf16le(units, bytes.data());
    return bytes;
}

std::string text_of_block(const std::vector<std::uint8_t>& bytes) {
    std::u16string units = win::load_utf16le(bytes.data(), bytes.size());
    if (auto nul = units.find(u'\0'); nul != std::u16string::npos) units.resize(nul);
    return win::to_utf8(units);
}

}  // namespace

bool Clipboard::refuse(std::uint32_t code) {
    last_error_[std::this_thread::get_id()] = code;
    return false;
}

bool Clipboard::held_by_other(const std::unique_lock<std::mutex>&) const { return clock_.now() < held_until_; }

bool Clipboard::open_here(const std::unique_lock<std::mutex>&) const {
    return open_by_ && *open_by_ == std::this_thread::get_id();
}

win::ComPtr<win::DataObject> Clipboard::empty_locked() {
    for (const auto& [format, block] : content_) blocks_.erase(block);
    content_.clear();
    delayed_formats_.clear();
    delayed_apartment_ = 0;
    ++generation_;
    ++sequence_;
    return std::exchange(delayed_, {});
}

void Clipboard::place_locked(win::ClipboardFormat format, std::uint64_t block) {
    auto it = std::find_if(content_.begin(), content_.end(), [&](const auto& e) { return e.first == format; });
    if (it != content_.end()) {
        blocks_.erase(it->second);
        it->second = block;
    } else {
        content_.emplace_back(format, block);
    }
    blocks_.at(block).on_clipboard = true;
    ++sequence_;
}

std::uint64_t Clipboard::alloc_locked(std::vector<std::uint8_t> bytes) {
    const std::uint64_t id = next_block_++;
    blocks_.emplace(id, Block{.bytes = std::move(bytes)});
    return id;
}

std::uint32_t Clipboard::get_clipboard_sequence_number() {
    std::lock_guard lock(mu_);
    return sequence_;
}

bool Clipboard::is_clipboard_format_available(win::ClipboardFormat format) {
    std::lock_guard lock(mu_);
    return std::any_of(content_.begin(), content_.end(), [&](const auto& e) { return e.first == format; }) ||
           std::any_of(delayed_formats_.begin(), delayed_formats_.end(),
                       [&](const win::FormatEtc& f) { return f.format == format; });
}

bool Clipboard::open_clipboard(win::WindowHandle owner) {
    std::unique_lock lock(mu_);
    if (held_by_other(lock) || (open_by_ && !open_here(lock))) {
        ++refused_opens_;
        return refuse(win::kErrorAccessDenied);
    }
    open_by_ = std::this_thread::get_id();
    open_owner_ = owner;
    return true;
}

bool Clipboard::close_clipboard() {
    std::unique_lock lock(mu_);
    if (!open_here(lock)) return refuse(win::kErrorClipboardNotOpen);
    open_by_.reset();
    open_owner_ = {};
    return true;
}

bool Clipboard::empty_clipboard() {
    win::ComPtr<win::DataObject> old;  // released after the lock
    std::unique_lock lock(mu_);
    if (!open_here(lock)) return refuse(win::kErrorClipboardNotOpen);
    old = empty_locked();
    owner_ = open_owner_;
    return true;
}

win::GlobalHandle Clipboard::get_clipboard_data(win::ClipboardFormat format) {
    std::unique_lock lock(mu_);
    if (!open_here(lock)) {
        refuse(win::kErrorClipboardNotOpen);
        return {};
    }
    auto it = std::find_if(content_.begin(), content_.end(), [&](const auto& e) { return e.first == format; });
    if (it != content_.end()) return win::GlobalHandle{it->second};
    const bool delayed = std::any_of(delayed_formats_.begin(), delayed_formats_.end(),
                                     [&](const win::FormatEtc& f) { return f.format == format; });
    if (!delayed || !delayed_) return {};
    // As the clipboard asks OLE's window to render: a GetData for global memory on the apartment
    // thread, whose result then stays on the clipboard.
    auto object = delayed_;
    const auto apartment = delayed_apartment_;
    const auto generation = generation_;
    lock.unlock();
    win::StgMedium medium;
    const win::HResult hr = render(object, apartment, format, medium, kRenderLimit);
    object.reset();
    lock.lock();
    if (win::failed(hr) || medium.tymed != win::kTymedHGlobal) return {};
    auto block = blocks_.find(medium.hglobal.value);
    if (block == blocks_.end() || block->second.on_clipboard) return {};
    if (generation != generation_ || !open_here(lock)) {
        blocks_.erase(block);
        return {};
    }
    content_.emplace_back(format, medium.hglobal.value);
    block->second.on_clipboard = true;
    return medium.hglobal;
}

win::GlobalHandle Clipboard::set_clipboard_data(win::ClipboardFormat format, win::GlobalHandle block) {
    std::unique_lock lock(mu_);
    if (!open_here(lock)) {
        refuse(win::kErrorClipboardNotOpen);
        return {};
    }
    auto it = blocks_.find(block.value);
    if (it == blocks_.end() || it->second.on_clipboard) {
        refuse(win::kErrorInvalidHandle);
        return {};
    }
    place_locked(format, block.value);
    return block;
}

win::WindowHandle Clipboard::get_clipboard_owner() {
    std::lock_guard lock(mu_);
    return owner_;
}

win::ClipboardFormat Clipboard::register_clipboard_format(std::string_view name) {
    std::unique_lock lock(mu_);
    if (name.empty()) {
        refuse(win::kErrorInvalidHandle);
        return 0;
    }
    if (failing_registrations_ > 0) {
        --failing_registrations_;
        refuse(win::kErrorNotEnoughMemory);
        return 0;
    }
    return register_locked(lock, name);
}

win::ClipboardFormat Clipboard::register_locked(const std::unique_lock<std::mutex>&, std::string_view name) {
    const std::string key = ascii_lower(name);
    if (auto it = registered_.find(key); it != registered_.end()) return it->second;
    const win::ClipboardFormat format = next_registered_++;
    registered_.emplace(key, format);
    names_.emplace(format, std::string(name));
    return format;
}

win::GlobalHandle Clipboard::global_alloc(std::uint32_t, std::size_t bytes) {
    std::unique_lock lock(mu_);
    if (failing_allocations_ > 0) {
        --failing_allocations_;
        refuse(win::kErrorNotEnoughMemory);
        return {};
    }
    return win::GlobalHandle{alloc_locked(std::vector<std::uint8_t>(bytes, 0))};
}

std::uint8_t* Clipboard::global_lock(win::GlobalHandle block) {
    std::unique_lock lock(mu_);
    auto it = blocks_.find(block.value);
    if (it == blocks_.end() || it->second.bytes.empty()) {
        refuse(win::kErrorInvalidHandle);
        return nullptr;
    }
    ++it->second.locks;
    return it->second.bytes.data();
}

bool Clipboard::global_unlock(win::GlobalHandle block) {
    std::unique_lock lock(mu_);
    auto it = blocks_.find(block.value);
    if (it == blocks_.end() || it->second.locks == 0) return refuse(win::kErrorInvalidHandle);
    // As GlobalUnlock: false once the count reaches 0, with no error.
    last_error_[std::this_thread::get_id()] = win::kErrorSuccess;
    return --it->second.locks > 0;
}

std::size_t Clipboard::global_size(win::GlobalHandle block) {
    std::unique_lock lock(mu_);
    auto it = blocks_.find(block.value);
    if (it == blocks_.end()) {
        refuse(win::kErrorInvalidHandle);
        return 0;
    }
    return it->second.bytes.size();
}

win::GlobalHandle Clipboard::global_free(win::GlobalHandle block) {
    std::unique_lock lock(mu_);
    auto it = blocks_.find(block.value);
    // A block that belongs to the clipboard is not the caller's to free.
    if (it == blocks_.end() || it->second.on_clipboard) {
        refuse(win::kErrorInvalidHandle);
        return block;
    }
    blocks_.erase(it);
    return {};
}

std::uint32_t Clipboard::get_last_error() {
    std::lock_guard lock(mu_);
    auto it = last_error_.find(std::this_thread::get_id());
    return it == last_error_.end() ? win::kErrorSuccess : it->second;
}

Status Clipboard::copy_text(std::string_view utf8) {
    win::ComPtr<win::DataObject> old;  // released after the lock
    std::unique_lock lock(mu_);
    if (held_by_other(lock) || open_by_) return korvane::fail("the clipboard is open");
    old = empty_locked();
    owner_ = kUserProgramWindow;
    place_locked(win::kCfUnicodeText, alloc_locked(unicode_text_block(utf8)));
    return {};
}

Result<std::string> Clipboard::paste_text() {
    std::unique_lock lock(mu_);
    if (held_by_other(lock) || open_by_) return korvane::fail("the clipboard is open");
    auto it = std::find_if(content_.begin(), content_.end(),
                           [](const auto& e) { return e.first == win::kCfUnicodeText; });
    if (it == content_.end()) return korvane::fail("the clipboard holds no text");
    return text_of_block(blocks_.at(it->second).bytes);
}

ClipboardState Clipboard::state() {
    std::unique_lock lock(mu_);
    ClipboardState s{.sequence = sequence_, .formats = {}, .owner = owner_, .open = open_by_ || held_by_other(lock)};
    for (const auto& [format, block] : content_) s.formats.push_back(format);
    for (const auto& f : delayed_formats_)
        if (std::find(s.formats.begin(), s.formats.end(), f.format) == s.formats.end()) s.formats.push_back(f.format);
    return s;
}

std::optional<std::string> Clipboard::format_name(win::ClipboardFormat format) {
    std::lock_guard lock(mu_);
    auto it = names_.find(format);
    if (it == names_.end()) return std::nullopt;
    return it->second;
}

void Clipboard::fail_registrations(unsigned count) {
    std::lock_guard lock(mu_);
    failing_registrations_ = count;
}

void Clipboard::fail_allocations(unsigned count) {
    std::lock_guard lock(mu_);
    failing_allocations_ = count;
}

void Clipboard::hold_by_other_program(std::chrono::milliseconds how_long) {
    std::lock_guard lock(mu_);
    held_until_ = clock_.now() + how_long;
}

unsigned Clipboard::refused_opens() {
    std::lock_guard lock(mu_);
    return refused_opens_;
}

}  // namespace korvane::sim
