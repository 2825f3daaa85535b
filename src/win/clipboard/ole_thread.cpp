#include "win/clipboard/ole_thread.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "logging.hpp"
#include "win/clipboard/clipboard_text.hpp"
#include "win/clipboard/image_formats.hpp"
#include "win/file_descriptor.hpp"

namespace korvane::clipboard::platform {

namespace {

// The OLE thread's own state. The window class is registered once per desktop and may outlive one
// core, so its procedure finds the state of the thread it runs on through this thread-local pointer
// rather than through anything it captured.
struct ThreadContext {
    OlePlatform platform;
    std::shared_ptr<OleHost> host;
    std::shared_ptr<std::atomic<std::uint64_t>> installs;
    // The object installed last: the thread's reference, which keeps it alive on the clipboard.
    win::ComPtr<win::DataObject> current;
};
thread_local ThreadContext* t_context = nullptr;

std::string hresult_text(win::HResult hr) {
    std::string_view text;
    switch (hr) {
        case win::kDvEFormatEtc: text = "Invalid FORMATETC structure"; break;
        case win::kCoENotInitialized: text = "CoInitialize has not been called."; break;
        case win::kClipbrdECantOpen: text = "OpenClipboard Failed"; break;
        case win::kEOutOfMemory: text = "Not enough memory resources are available to complete this operation."; break;
        case win::kEFail: text = "Unspecified error"; break;
        default: text = "Unknown error";
    }
    return fmt::format("{} (0x{:08X})", text, static_cast<std::uint32_t>(hr));
}

void install_image_offer(ThreadContext& c, std::unique_ptr<VirtualImageOffer> offer) {
    auto pairs = image_install_formats(c.platform.clipboard, offer->formats);
    if (pairs.empty()) {
        logging::warn(kClipPlatformLog, "Failed to install virtual clipboard image offer: {}",
                      hresult_text(win::kDvEFormatEtc));
        return;
    }
    auto object = make_image_data_object(ImageObjectSetup{.formats = std::move(pairs),
                                                           .outbound = offer->outbound,
                                                           .shared = offer->shared,
                                                           .offer_id = offer->offer_id,
                                                           .api = &c.platform.clipboard,
                                                           .ole = &c.platform.ole,
                                                           .host = c.host});
    if (const auto hr = c.platform.ole.ole_set_clipboard(object.get()); win::failed(hr)) {
        logging::warn(kClipPlatformLog, "Failed to install virtual clipboard image offer: {}", hresult_text(hr));
        return;
    }
    ClipboardShared& shared = *offer->shared;
    shared.owner_install_sequence.store(c.platform.clipboard.get_clipboard_sequence_number());
    shared.owner_install_owner.store(c.platform.clipboard.get_clipboard_owner().value);
    shared.owner_install_batch.store(0);
    c.current = std::move(object);
    logging::info(kClipPlatformLog, "Virtual clipboard image offer installed offer={} formats={}", offer->offer_id,
                  format_id_list(offer->formats));
    // Counted last: whoever waits for the count sees the whole install, its log line included.
    c.installs->fetch_add(1);
}

void install_file_offer(ThreadContext& c, std::unique_ptr<VirtualFileOffer> offer) {
    win::ClipboardApi& api = c.platform.clipboard;
    VirtualFileFormats formats;
    std::uint16_t* slots[] = {&formats.descriptor, &formats.contents, &formats.preferred, &formats.performed};
    const std::string_view names[] = {win::kFileGroupDescriptorFormat, win::kFileContentsFormat,
                                      win::kPreferredDropEffectFormat, win::kPerformedDropEffectFormat};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto f = api.register_clipboard_format(names[i]);
        if (f == 0) {
            logging::warn(kClipPlatformLog, "Failed to install virtual clipboard file offer: {}",
                          os_error_text(api.get_last_error()));
            return;
        }
        *slots[i] = static_cast<std::uint16_t>(f);
    }
    const std::uint64_t batch_id = offer->batch_id;
    const std::size_t entries = offer->files.size();
    ClipboardShared& shared = *offer->shared;
    auto object = make_virtual_file_data_object(formats, std::move(*offer), api, c.platform.ole, c.host);
    if (const auto hr = c.platform.ole.ole_set_clipboard(object.get()); win::failed(hr)) {
        logging::warn(kClipPlatformLog, "Failed to install virtual clipboard file offer: {}", hresult_text(hr));
        return;
    }
    shared.owner_install_sequence.store(api.get_clipboard_sequence_number());
    shared.owner_install_owner.store(api.get_clipboard_owner().value);
    shared.owner_install_batch.store(batch_id);
    c.current = std::move(object);
    logging::info(kClipPlatformLog, "Virtual clipboard file offer installed batch={} files={}", batch_id, entries);
    c.installs->fetch_add(1);
}

win::LResult delayed_clipboard_wndproc(win::WindowHandle window, std::uint32_t message, win::WParam wparam,
                                       win::LParam lparam) {
    ThreadContext* c = t_context;
    if (!c) return 0;
    switch (message) {
        case kWmCreate: return 0;
        case kWmInstallImageOffer:
            install_image_offer(*c, std::unique_ptr<VirtualImageOffer>(reinterpret_cast<VirtualImageOffer*>(lparam)));
            return 0;
        case kWmInstallFileOffer:
            install_file_offer(*c, std::unique_ptr<VirtualFileOffer>(reinterpret_cast<VirtualFileOffer*>(lparam)));
            return 0;
        default: return c->platform.windows.def_window_proc(window, message, wparam, lparam);
    }
}

void ole_clipboard_thread(OlePlatform platform, std::shared_ptr<OleHost> host,
                          std::shared_ptr<std::atomic<std::uint64_t>> installs,
                          std::promise<win::WinResult<win::WindowHandle>> ready) {
    ThreadContext context{platform, host, std::move(installs), {}};
    t_context = &context;
    if (const auto hr = platform.ole.ole_initialize(); win::failed(hr)) {
        logging::warn(kClipPlatformLog, "Failed to initialize OLE clipboard thread: {}", hresult_text(hr));
    }
    const win::ModuleHandle module = platform.windows.get_module_handle().value_or(win::ModuleHandle{});
    (void)platform.windows.register_class(win::WindowClass{.style = kCsDblClks,
                                                           .proc = delayed_clipboard_wndproc,
                                                           .instance = module,
                                                           .class_name = std::string(kOwnerWindowClass)});
    auto window = platform.windows.create_window(win::WindowCreation{.ex_style = 0,
                                                                     .class_name = std::string(kOwnerWindowClass),
                                                                     .title = std::string(kOwnerWindowTitle),
                                                                     .style = 0,
                                                                     .x = 0,
                                                                     .y = 0,
                                                                     .width = 0,
                                                                     .height = 0,
                                                                     .instance = module});
    const bool have_window = window.has_value();
    ready.set_value(std::move(window));
    // A stop that came before the window was known could not post its WM_QUIT: it is seen here.
    if (have_window && !host->stopping.load()) {
        win::Message m;
        while (platform.windows.get_message(m) > 0) {
            platform.windows.translate_message(m);
            platform.windows.dispatch_message(m);
        }
        // Offers posted behind the quit are still this thread's to free.
        while (platform.windows.peek_message(m, win::kPmRemove)) {
            if (m.message == kWmInstallImageOffer) delete reinterpret_cast<VirtualImageOffer*>(m.lparam);
            if (m.message == kWmInstallFileOffer) delete reinterpret_cast<VirtualFileOffer*>(m.lparam);
        }
    }
    context.current.reset();
    t_context = nullptr;
}

}  // namespace

std::vector<ImageFormatPair> image_install_formats(win::ClipboardApi& api, const std::vector<std::uint8_t>& ids) {
    std::vector<ImageFormatPair> pairs;
    auto add_named = [&](std::string_view name, std::uint8_t id) {
        if (const auto f = api.register_clipboard_format(name); f != 0) pairs.emplace_back(static_cast<std::uint16_t>(f), id);
    };
    std::optional<std::uint8_t> first_valid;
    for (const std::uint8_t id : ids) {
        switch (id) {
            case kImagePng: add_named("PNG", id), add_named("image/png", id); break;
            case kImageJpeg: add_named("JPEG", id), add_named("JFIF", id), add_named("image/jpeg", id); break;
            case kImageTiff: pairs.emplace_back(static_cast<std::uint16_t>(win::kCfTiff), id), add_named("image/tiff", id); break;
            case kImageGif: add_named("GIF", id), add_named("image/gif", id); break;
            case kImageDib: pairs.emplace_back(static_cast<std::uint16_t>(win::kCfDib), id); break;
            default: continue;
        }
        if (!first_valid) first_valid = id;
    }
    if (first_valid) pairs.emplace_back(static_cast<std::uint16_t>(win::kCfDib), *first_valid);
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    pairs.erase(std::unique(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                pairs.end());
    return pairs;
}

OleClipboardOwner::OleClipboardOwner(std::shared_ptr<ClipboardShared> shared, OlePlatform platform,
                                     std::shared_ptr<OleHost> host, std::chrono::milliseconds window_wait)
    : shared_(std::move(shared)), platform_(platform), host_(std::move(host)), window_wait_(window_wait) {}

OleClipboardOwner::~OleClipboardOwner() { stop(); }

Result<win::WindowHandle> OleClipboardOwner::ensure_clipboard_owner_window() {
    if (const auto w = shared_->owner_window.load(); w != 0) return win::WindowHandle{w};
    std::shared_future<win::WinResult<win::WindowHandle>> window;
    {
        std::lock_guard lock(mu_);
        if (stopped_) return fail("clipboard owner stopped");
        std::promise<win::WinResult<win::WindowHandle>> ready;
        window = ready.get_future().share();
        try {
            running_->fetch_add(1);
            threads_.push_back(Started{
                std::jthread([platform = platform_, host = host_, installs = installs_, running = running_,
                              ready = std::move(ready)]() mutable {
                    ole_clipboard_thread(platform, std::move(host), std::move(installs), std::move(ready));
                    running->fetch_sub(1);
                }),
                window});
        } catch (const std::system_error&) {
            running_->fetch_sub(1);
            return fail("clipboard owner timeout");
        }
    }
    if (window.wait_for(window_wait_) != std::future_status::ready) return fail("clipboard owner timeout");
    const auto& made = window.get();
    if (!made) return std::unexpected(Error(os_error_text(made.error().code), static_cast<int>(made.error().code)));
    std::uint64_t expected = 0;
    shared_->owner_window.compare_exchange_strong(expected, made->value);
    return win::WindowHandle{shared_->owner_window.load()};
}

Status OleClipboardOwner::post_record(std::uint32_t message, void* record) {
    const win::WindowHandle window{shared_->owner_window.load()};
    auto posted = platform_.windows.post_message(window, message, 0, reinterpret_cast<win::LParam>(record));
    if (!posted) return std::unexpected(Error(os_error_text(posted.error().code), static_cast<int>(posted.error().code)));
    return {};
}

Status OleClipboardOwner::post_image_offer(std::unique_ptr<VirtualImageOffer> offer) {
    auto posted = post_record(kWmInstallImageOffer, offer.get());
    if (posted) (void)offer.release();  // the window procedure's now
    return posted;
}

Status OleClipboardOwner::post_file_offer(std::unique_ptr<VirtualFileOffer> offer) {
    auto posted = post_record(kWmInstallFileOffer, offer.get());
    if (posted) (void)offer.release();  // the window procedure's now
    return posted;
}

void OleClipboardOwner::request_stop() {
    std::lock_guard lock(mu_);
    if (stopped_) return;
    stopped_ = true;
    // The flag first: a paste registers its stream and then looks at the flag, so each stream is
    // either cancelled here or never waited on.
    host_->stopping.store(true);
    {
        std::lock_guard streams(shared_->image_streams.mu);
        for (auto& [transfer, stream] : shared_->image_streams.value) stream->cancel();
    }
    shared_->file_stream_registry.cancel_all();
    for (auto& t : threads_) {
        if (t.window.wait_for(std::chrono::seconds(0)) != std::future_status::ready) continue;
        if (const auto& window = t.window.get()) (void)platform_.windows.post_message(*window, win::kWmQuit, 0, 0);
    }
}

bool OleClipboardOwner::finished() const { return running_->load() == 0; }

void OleClipboardOwner::stop() {
    request_stop();
    std::vector<Started> threads;
    {
        std::lock_guard lock(mu_);
        threads.swap(threads_);
    }
    threads.clear();  // joins
}

std::uint64_t OleClipboardOwner::installs() const { return installs_->load(); }

}  // namespace korvane::clipboard::platform
