// The OLE half of the simulated clipboard: apartments, OleSetClipboard with delayed rendering, the
// standard format enumerator, and the driver's image copies and pastes by format.
#include <algorithm>
#include <array>
#include <cstring>

#include <fmt/format.h>

#include "sim/clipboard/clipboard.hpp"
#include "win/com_object.hpp"

namespace korvane::sim {

namespace {

struct StandardFormat {
    std::string_view name;
    win::ClipboardFormat format;
};
constexpr std::array<StandardFormat, 7> kStandardFormats{{
    {"CF_TEXT", win::kCfText},
    {"CF_BITMAP", win::kCfBitmap},
    {"CF_TIFF", win::kCfTiff},
    {"CF_DIB", win::kCfDib},
    {"CF_UNICODETEXT", win::kCfUnicodeText},
    {"CF_HDROP", win::kCfHdrop},
    {"CF_DIBV5", win::kCfDibV5},
}};

// SHCreateStdEnumFmtEtc's enumerator: a copy of the entries and a position.
class StdEnumFormatEtc final : public win::ComObject<StdEnumFormatEtc>, public win::EnumFormatEtc {
public:
    StdEnumFormatEtc(std::vector<win::FormatEtc> formats, std::size_t at) : formats_(std::move(formats)), at_(at) {}
    COM_OBJECT_FORWARD_UNKNOWN

    void* interface_for(const win::Guid& iid) {
        return iid == win::kIidEnumFormatEtc ? static_cast<win::EnumFormatEtc*>(this) : nullptr;
    }
    win::HResult next(std::uint32_t count, win::FormatEtc* out, std::uint32_t* fetched) override {
        if (!out || (!fetched && count != 1)) return win::kEPointer;
        std::uint32_t n = 0;
        while (n < count && at_ < formats_.size()) out[n++] = formats_[at_++];
        if (fetched) *fetched = n;
        return n == count ? win::kSOk : win::kSFalse;
    }
    win::HResult skip(std::uint32_t count) override {
        const std::size_t left = formats_.size() - at_;
        at_ += std::min<std::size_t>(count, left);
        return count <= left ? win::kSOk : win::kSFalse;
    }
    win::HResult reset() override {
        at_ = 0;
        return win::kSOk;
    }
    win::HResult clone(win::EnumFormatEtc** out) override {
        if (!out) return win::kEPointer;
        *out = new StdEnumFormatEtc(formats_, at_);
        return win::kSOk;
    }

private:
    const std::vector<win::FormatEtc> formats_;
    std::size_t at_;
};

// What OleGetClipboard hands another program: each call crosses to the apartment that placed the
// object, as COM's proxy would carry it there.
class ApartmentProxy final : public win::ComObject<ApartmentProxy>, public win::DataObjectWithoutAdvise {
public:
    ApartmentProxy(win::ComPtr<win::DataObject> object, std::uint32_t apartment, Desktop* desktop,
                   std::chrono::milliseconds limit)
        : object_(std::move(object)), apartment_(apartment), desktop_(desktop), limit_(limit) {}
    COM_OBJECT_FORWARD_UNKNOWN

    void* interface_for(const win::Guid& iid) {
        return iid == win::kIidDataObject ? static_cast<win::DataObject*>(this) : nullptr;
    }
    win::HResult get_data(const win::FormatEtc* f, win::StgMedium* m) override {
        if (!f || !m) return win::kEPointer;
        Call io{.format = *f};
        const auto hr = run(io, [](win::DataObject& o, Call& c) { return o.get_data(&c.format, &c.medium); });
        *m = io.medium;
        return hr;
    }
    win::HResult get_data_here(const win::FormatEtc*, win::StgMedium*) override { return win::kENotImpl; }
    win::HResult query_get_data(const win::FormatEtc* f) override {
        if (!f) return win::kDvEFormatEtc;
        Call io{.format = *f};
        return run(io, [](win::DataObject& o, Call& c) { return o.query_get_data(&c.format); });
    }
    win::HResult get_canonical_format_etc(const win::FormatEtc*, win::FormatEtc*) override { return win::kENotImpl; }
    win::HResult set_data(const win::FormatEtc* f, win::StgMedium* m, bool release) override {
        if (!f || !m) return win::kEPointer;
        Call io{.format = *f, .medium = *m, .release = release};
        return run(io, [](win::DataObject& o, Call& c) { return o.set_data(&c.format, &c.medium, c.release); });
    }
    win::HResult enum_format_etc(std::uint32_t direction, win::EnumFormatEtc** out) override {
        if (!out) return win::kEPointer;
        Call io{.direction = direction};
        const auto hr = run(io, [](win::DataObject& o, Call& c) { return o.enum_format_etc(c.direction, &c.enumerator); });
        *out = io.enumerator;
        return hr;
    }

private:
    friend class win::ComObject<ApartmentProxy>;
    ~ApartmentProxy() override = default;

    // A call's arguments and results, copied to the heap: a call that outlives the wait finds them still.
    struct Call {
        win::FormatEtc format{};
        win::StgMedium medium{};
        bool release = false;
        std::uint32_t direction = 0;
        win::EnumFormatEtc* enumerator = nullptr;
    };

    win::HResult run(Call& io, win::HResult (*f)(win::DataObject&, Call&)) {
        auto call = std::make_shared<Call>(io);
        win::ComPtr<win::DataObject> object = object_;
        std::optional<win::LResult> r;
        if (desktop_ && apartment_ != 0) {
            r = desktop_->call_in_thread(apartment_, [call, object, f] { return static_cast<win::LResult>(f(*object, *call)); },
                                         limit_);
        } else {
            r = static_cast<win::LResult>(f(*object, *call));
        }
        if (!r) return win::hresult_from_win32(win::kErrorTimeout);
        io = *call;
        return static_cast<win::HResult>(*r);
    }

    win::ComPtr<win::DataObject> object_;
    std::uint32_t apartment_;
    Desktop* desktop_;
    std::chrono::milliseconds limit_;
};

}  // namespace

Clipboard::~Clipboard() = default;

win::ComPtr<win::DataObject> Clipboard::ole_get_clipboard(std::chrono::milliseconds limit) {
    std::lock_guard lock(mu_);
    if (!delayed_) return {};
    auto* proxy = new ApartmentProxy(delayed_, delayed_apartment_, desktop_, limit);
    return win::ComPtr<win::DataObject>::adopt(static_cast<win::DataObject*>(proxy));
}

win::HResult Clipboard::ole_initialize() {
    std::unique_lock lock(mu_);
    ole_initialize_released_.wait(lock, [this] { return !ole_initialize_held_; });
    auto [it, fresh] = ole_threads_.emplace(std::this_thread::get_id(), true);
    return fresh ? win::kSOk : win::kSFalse;  // S_FALSE: already initialised on this thread
}

win::HResult Clipboard::sh_create_std_enum_fmt_etc(std::span<const win::FormatEtc> formats,
                                                   win::EnumFormatEtc** out) {
    if (!out) return win::kEInvalidArg;
    *out = new StdEnumFormatEtc(std::vector<win::FormatEtc>(formats.begin(), formats.end()), 0);
    return win::kSOk;
}

win::HResult Clipboard::ole_set_clipboard(win::DataObject* object) {
    {
        std::lock_guard lock(mu_);
        if (!ole_threads_.contains(std::this_thread::get_id())) return win::kCoENotInitialized;
        if (failing_ole_sets_ > 0) {
            --failing_ole_sets_;
            return ole_set_failure_;
        }
    }
    // OLE lists the object's formats before it takes the clipboard, calling the object on this thread.
    std::vector<win::FormatEtc> formats;
    if (object) {
        win::ComPtr<win::EnumFormatEtc> formats_enum;
        if (const auto hr = object->enum_format_etc(win::kDataDirGet, formats_enum.put()); win::failed(hr)) return hr;
        if (!formats_enum) return win::kEFail;
        win::FormatEtc f;
        while (formats_enum->next(1, &f, nullptr) == win::kSOk) formats.push_back(f);
    }
    const std::uint32_t apartment = desktop_ ? desktop_->current_thread_id() : 0;
    win::ComPtr<win::DataObject> old;  // released after the lock
    std::unique_lock lock(mu_);
    if (held_by_other(lock) || open_by_) return win::kClipbrdECantOpen;
    old = empty_locked();
    owner_ = object ? kOleClipboardWindow : win::WindowHandle{};
    if (!object) return win::kSOk;
    delayed_ = win::ComPtr<win::DataObject>::share(object);
    delayed_apartment_ = apartment;
    for (const auto& f : formats) {
        if (std::none_of(delayed_formats_.begin(), delayed_formats_.end(),
                         [&](const win::FormatEtc& d) { return d.format == f.format; })) {
            delayed_formats_.push_back(f);
            ++sequence_;  // as each SetClipboardData(format, NULL) that OLE makes
        }
    }
    return win::kSOk;
}

win::HResult Clipboard::render(const win::ComPtr<win::DataObject>& object, std::uint32_t apartment,
                               win::ClipboardFormat format, win::StgMedium& medium, std::chrono::milliseconds limit) {
    const win::FormatEtc request{.format = static_cast<std::uint16_t>(format),
                                 .target_device = nullptr,
                                 .aspect = win::kDvAspectContent,
                                 .lindex = -1,
                                 .tymed = win::kTymedHGlobal};
    // The call and its out record live on the heap: a call that outlives the wait finds them still.
    struct Call {
        win::ComPtr<win::DataObject> object;
        win::FormatEtc request;
        win::StgMedium medium;
    };
    auto call = std::make_shared<Call>(Call{object, request, {}});
    auto run = [call] { return static_cast<win::LResult>(call->object->get_data(&call->request, &call->medium)); };
    std::optional<win::LResult> result;
    if (desktop_ && apartment != 0) {
        result = desktop_->call_in_thread(apartment, run, limit);
    } else {
        result = run();
    }
    if (!result) return win::hresult_from_win32(win::kErrorTimeout);
    medium = call->medium;
    return static_cast<win::HResult>(*result);
}

std::vector<std::uint8_t> Clipboard::block_bytes(win::GlobalHandle block) {
    std::lock_guard lock(mu_);
    auto it = blocks_.find(block.value);
    return it == blocks_.end() ? std::vector<std::uint8_t>{} : it->second.bytes;
}

std::optional<win::ClipboardFormat> Clipboard::format_by_name(std::string_view name) {
    for (const auto& s : kStandardFormats)
        if (s.name == name) return s.format;
    const auto format = register_clipboard_format(name);
    if (format == 0) return std::nullopt;
    return format;
}

Status Clipboard::copy_formats(std::span<const CopiedFormat> formats) {
    std::vector<std::pair<win::ClipboardFormat, const std::vector<std::uint8_t>*>> placed;
    for (const auto& f : formats) {
        auto number = format_by_name(f.name);
        if (!number) return korvane::fail(fmt::format("unknown clipboard format {}", f.name));
        placed.emplace_back(*number, &f.bytes);
    }
    win::ComPtr<win::DataObject> old;  // released after the lock
    std::unique_lock lock(mu_);
    if (held_by_other(lock) || open_by_) return korvane::fail("the clipboard is open");
    old = empty_locked();
    owner_ = kUserProgramWindow;
    for (const auto& [number, bytes] : placed) place_locked(number, alloc_locked(*bytes));
    return {};
}

Result<std::vector<std::uint8_t>> Clipboard::paste_format(win::ClipboardFormat format, PasteRoute route,
                                                          std::chrono::milliseconds limit) {
    if (route == PasteRoute::Win32) {
        if (!open_clipboard(win::WindowHandle{})) return korvane::fail("the clipboard is open");
        const win::GlobalHandle block = get_clipboard_data(format);
        std::vector<std::uint8_t> bytes = block ? block_bytes(block) : std::vector<std::uint8_t>{};
        close_clipboard();
        if (!block) return korvane::fail(fmt::format("no data for clipboard format {}", format));
        return bytes;
    }
    win::ComPtr<win::DataObject> object;
    std::uint32_t apartment = 0;
    {
        std::unique_lock lock(mu_);
        auto it = std::find_if(content_.begin(), content_.end(), [&](const auto& e) { return e.first == format; });
        if (it != content_.end() && !delayed_) return blocks_.at(it->second).bytes;
        const bool listed = std::any_of(delayed_formats_.begin(), delayed_formats_.end(),
                                        [&](const win::FormatEtc& f) { return f.format == format; });
        if (!delayed_ || !listed) return korvane::fail(fmt::format("no data for clipboard format {}", format));
        object = delayed_;
        apartment = delayed_apartment_;
    }
    win::StgMedium medium;
    const win::HResult hr = render(object, apartment, format, medium, limit);
    if (win::failed(hr)) return korvane::fail(fmt::format("GetData failed: 0x{:08X}", static_cast<std::uint32_t>(hr)));
    if (medium.tymed != win::kTymedHGlobal) return korvane::fail("GetData gave no global memory");
    auto bytes = block_bytes(medium.hglobal);
    global_free(medium.hglobal);  // ReleaseStgMedium
    return bytes;
}

void Clipboard::hold_ole_initialize(bool hold) {
    {
        std::lock_guard lock(mu_);
        ole_initialize_held_ = hold;
    }
    ole_initialize_released_.notify_all();
}

std::vector<win::FormatEtc> Clipboard::delayed_formats() {
    std::lock_guard lock(mu_);
    return delayed_formats_;
}

void Clipboard::fail_ole_set_clipboard(unsigned count, win::HResult result) {
    std::lock_guard lock(mu_);
    failing_ole_sets_ = count;
    ole_set_failure_ = result;
}

}  // namespace korvane::sim
