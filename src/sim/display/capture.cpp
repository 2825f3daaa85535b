// The simulated display's GDI: the screen surface, DCs and bitmaps.
#include <algorithm>
#include <array>
#include <utility>

#include "sim/display/display.hpp"
#include "win/clipboard_api.hpp"

namespace korvane::sim {

namespace {

constexpr std::array<std::string_view, 6> kGdiCallNames = {
    "GetDC", "CreateCompatibleDC", "CreateCompatibleBitmap", "SelectObject", "BitBlt", "GetDIBits",
};

}  // namespace

std::optional<GdiCall> gdi_call(std::string_view name) {
    for (std::size_t i = 0; i < kGdiCallNames.size(); ++i)
        if (kGdiCallNames[i] == name) return static_cast<GdiCall>(i);
    return std::nullopt;
}

bool Display::take_failure(GdiCall call) {
    auto it = failures_.find(call);
    if (it == failures_.end()) return false;
    refuse(it->second.second);
    if (--it->second.first == 0) failures_.erase(it);
    return true;
}

void Display::refuse(std::uint32_t code) { last_error_[std::this_thread::get_id()] = code; }

std::uint32_t Display::screen_pixel_locked(int x, int y) const {
    const auto& s = setup_.screen;
    const long long cx = x - static_cast<long long>(s.x);
    const long long cy = y - static_cast<long long>(s.y);
    if (surface_.empty() || cx < 0 || cy < 0 || cx >= s.cx || cy >= s.cy) return 0;
    return surface_[static_cast<std::size_t>(cy) * static_cast<std::size_t>(s.cx) + static_cast<std::size_t>(cx)];
}

int Display::get_system_metrics(int index) {
    switch (index) {
        case win::kSmXVirtualScreen: return setup_.screen.x;
        case win::kSmYVirtualScreen: return setup_.screen.y;
        case win::kSmCxVirtualScreen: return setup_.screen.cx;
        case win::kSmCyVirtualScreen: return setup_.screen.cy;
        default: return 0;
    }
}

win::DcHandle Display::get_dc(win::WindowHandle window) {
    std::lock_guard lock(mu_);
    if (take_failure(GdiCall::GetDC)) return {};
    if (window) {
        refuse(win::kErrorInvalidWindowHandle);
        return {};
    }
    const auto h = next_handle_++;
    dcs_.emplace(h, Dc{.screen = true});
    return win::DcHandle{h};
}

int Display::release_dc(win::WindowHandle, win::DcHandle dc) {
    std::lock_guard lock(mu_);
    auto it = dcs_.find(dc.value);
    if (it == dcs_.end() || !it->second.screen) return 0;
    dcs_.erase(it);
    return 1;
}

win::DcHandle Display::create_compatible_dc(win::DcHandle dc) {
    std::lock_guard lock(mu_);
    if (take_failure(GdiCall::CreateCompatibleDC)) return {};
    if (dc && !dcs_.contains(dc.value)) {
        refuse(win::kErrorInvalidHandle);
        return {};
    }
    const auto stock = next_handle_++;
    bitmaps_.emplace(stock, Bitmap{.width = 1, .height = 1, .pixels = {0}, .stock = true});
    const auto h = next_handle_++;
    dcs_.emplace(h, Dc{.screen = false, .selected = stock, .stock = stock});
    return win::DcHandle{h};
}

win::GdiObject Display::create_compatible_bitmap(win::DcHandle dc, int width, int height) {
    std::lock_guard lock(mu_);
    if (take_failure(GdiCall::CreateCompatibleBitmap)) return {};
    if (!dcs_.contains(dc.value) || width <= 0 || height <= 0) {
        refuse(win::kErrorInvalidParameter);
        return {};
    }
    const auto h = next_handle_++;
    bitmaps_.emplace(h, Bitmap{.width = width,
                               .height = height,
                               .pixels = std::vector<std::uint32_t>(static_cast<std::size_t>(width) *
                                                                    static_cast<std::size_t>(height)),
                               .stock = false});
    return win::GdiObject{h};
}

win::GdiObject Display::select_object(win::DcHandle dc, win::GdiObject object) {
    std::lock_guard lock(mu_);
    if (take_failure(GdiCall::SelectObject)) return {};
    auto d = dcs_.find(dc.value);
    if (d == dcs_.end() || d->second.screen || !bitmaps_.contains(object.value)) {
        refuse(win::kErrorInvalidHandle);
        return {};
    }
    for (const auto& [h, other] : dcs_)
        if (h != dc.value && other.selected == object.value) {
            refuse(win::kErrorInvalidHandle);  // a bitmap is selected into one DC at a time
            return {};
        }
    return win::GdiObject{std::exchange(d->second.selected, object.value)};
}

bool Display::bit_blt(win::DcHandle dest, int x, int y, int width, int height, win::DcHandle source, int source_x,
                      int source_y, std::uint32_t rop) {
    std::lock_guard lock(mu_);
    if (take_failure(GdiCall::BitBlt)) return false;
    auto d = dcs_.find(dest.value);
    auto s = dcs_.find(source.value);
    if (d == dcs_.end() || s == dcs_.end() || d->second.screen || !s->second.screen) {
        refuse(win::kErrorInvalidHandle);
        return false;
    }
    last_rop_ = rop;
    Bitmap& target = bitmaps_.at(d->second.selected);
    for (int row = 0; row < height; ++row) {
        const int ty = y + row;
        if (ty < 0 || ty >= target.height) continue;
        for (int col = 0; col < width; ++col) {
            const int tx = x + col;
            if (tx < 0 || tx >= target.width) continue;
            target.pixels[static_cast<std::size_t>(ty) * static_cast<std::size_t>(target.width) +
                          static_cast<std::size_t>(tx)] = screen_pixel_locked(source_x + col, source_y + row);
        }
    }
    return true;
}

int Display::get_di_bits(win::DcHandle dc, win::GdiObject bitmap, std::uint32_t start, std::uint32_t lines, void* bits,
                         win::BitmapInfoHeader& info, std::uint32_t) {
    std::lock_guard lock(mu_);
    if (take_failure(GdiCall::GetDIBits)) return 0;
    auto b = bitmaps_.find(bitmap.value);
    if (!dcs_.contains(dc.value) || b == bitmaps_.end() || !bits || info.size != 40 || info.bit_count != 32 ||
        info.compression != win::kBiRgb || info.width != b->second.width) {
        refuse(win::kErrorInvalidParameter);
        return 0;
    }
    const Bitmap& src = b->second;
    const bool top_down = info.height < 0;
    auto* out = static_cast<std::uint8_t*>(bits);
    int copied = 0;
    for (std::uint32_t line = start; line < start + lines && line < static_cast<std::uint32_t>(src.height); ++line) {
        // Line 0 of a bottom-up DIB is the bitmap's last row.
        const int row = top_down ? static_cast<int>(line) : src.height - 1 - static_cast<int>(line);
        std::uint8_t* p = out + static_cast<std::size_t>(line - start) * static_cast<std::size_t>(src.width) * 4;
        for (int col = 0; col < src.width; ++col) {
            const std::uint32_t rgb =
                src.pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(src.width) + static_cast<std::size_t>(col)];
            p[col * 4 + 0] = static_cast<std::uint8_t>(rgb);
            p[col * 4 + 1] = static_cast<std::uint8_t>(rgb >> 8);
            p[col * 4 + 2] = static_cast<std::uint8_t>(rgb >> 16);
            p[col * 4 + 3] = 0;
        }
        ++copied;
    }
    return copied;
}

bool Display::delete_dc(win::DcHandle dc) {
    std::lock_guard lock(mu_);
    auto it = dcs_.find(dc.value);
    if (it == dcs_.end() || it->second.screen) {
        refuse(win::kErrorInvalidHandle);
        return false;
    }
    // The stock bitmap goes with its DC; a bitmap of the caller's still selected stays the caller's,
    // and can be deleted once its DC is gone.
    bitmaps_.erase(it->second.stock);
    dcs_.erase(it);
    return true;
}

bool Display::delete_object(win::GdiObject object) {
    std::lock_guard lock(mu_);
    auto it = bitmaps_.find(object.value);
    if (it == bitmaps_.end() || it->second.stock ||
        std::any_of(dcs_.begin(), dcs_.end(), [&](const auto& d) { return d.second.selected == object.value; })) {
        refuse(win::kErrorInvalidHandle);
        return false;
    }
    bitmaps_.erase(it);
    return true;
}

std::uint32_t Display::get_last_error() {
    std::lock_guard lock(mu_);
    auto it = last_error_.find(std::this_thread::get_id());
    return it == last_error_.end() ? 0 : it->second;
}

void Display::paint(int x, int y, int width, int height, std::uint32_t rgb) {
    std::lock_guard lock(mu_);
    const auto& s = setup_.screen;
    if (s.cx <= 0 || s.cy <= 0) return;
    if (surface_.empty()) surface_.assign(static_cast<std::size_t>(s.cx) * static_cast<std::size_t>(s.cy), 0);
    const long long x0 = std::max<long long>(x, s.x), y0 = std::max<long long>(y, s.y);
    const long long x1 = std::min<long long>(static_cast<long long>(x) + width, static_cast<long long>(s.x) + s.cx);
    const long long y1 = std::min<long long>(static_cast<long long>(y) + height, static_cast<long long>(s.y) + s.cy);
    for (long long py = y0; py < y1; ++py)
        for (long long px = x0; px < x1; ++px)
            surface_[static_cast<std::size_t>(py - s.y) * static_cast<std::size_t>(s.cx) + static_cast<std::size_t>(px - s.x)] =
                rgb & 0xFFFFFF;
}

std::uint32_t Display::pixel(int x, int y) {
    std::lock_guard lock(mu_);
    return screen_pixel_locked(x, y);
}

void Display::fail_gdi_calls(GdiCall call, unsigned count, std::uint32_t error_code) {
    std::lock_guard lock(mu_);
    if (count == 0) {
        failures_.erase(call);
        return;
    }
    failures_[call] = {count, error_code};
}

std::size_t Display::live_gdi_objects() {
    std::lock_guard lock(mu_);
    std::size_t n = dcs_.size();
    for (const auto& [h, b] : bitmaps_)
        if (!b.stock) ++n;
    return n;
}

std::uint32_t Display::last_raster_operation() {
    std::lock_guard lock(mu_);
    return last_rop_;
}

}  // namespace korvane::sim
