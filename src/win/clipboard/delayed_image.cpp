#include "win/clipboard/delayed_image.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "clipboard/ids.hpp"
#include "clipboard/image_codec.hpp"
#include "clipboard/image_receive.hpp"
#include "clipboard/senders.hpp"
#include "logging.hpp"
#include "util/overloaded.hpp"
#include "win/clipboard/image_formats.hpp"
#include "win/com_object.hpp"

namespace korvane::clipboard::platform {

namespace {

class ImageDataObject final : public win::ComObject<ImageDataObject>, public win::DataObjectWithoutAdvise {
public:
    explicit ImageDataObject(ImageObjectSetup setup) : s_(std::move(setup)) {}
    COM_OBJECT_FORWARD_UNKNOWN

    void* interface_for(const win::Guid& iid) {
        return iid == win::kIidDataObject ? static_cast<win::DataObject*>(this) : nullptr;
    }

    win::HResult get_data(const win::FormatEtc* format, win::StgMedium* medium) override {
        return render_image_on_paste(format, medium);
    }
    win::HResult get_data_here(const win::FormatEtc*, win::StgMedium*) override { return win::kENotImpl; }
    win::HResult query_get_data(const win::FormatEtc* format) override {
        return format ? check_image_format(*format) : win::kDvEFormatEtc;
    }
    win::HResult get_canonical_format_etc(const win::FormatEtc*, win::FormatEtc* out) override {
        if (out) out->target_device = nullptr;
        return win::kSFalse;
    }
    win::HResult set_data(const win::FormatEtc*, win::StgMedium*, bool) override { return win::kENotImpl; }
    win::HResult enum_format_etc(std::uint32_t direction, win::EnumFormatEtc** out) override {
        if (direction != win::kDataDirGet) return win::kENotImpl;
        std::vector<win::FormatEtc> list;
        std::vector<std::uint16_t> numbers;
        for (const auto& [format, id] : s_.formats) {
            list.push_back(win::FormatEtc{.format = format,
                                          .target_device = nullptr,
                                          .aspect = win::kDvAspectContent,
                                          .lindex = -1,
                                          .tymed = win::kTymedHGlobal});
            numbers.push_back(format);
        }
        logging::info(kClipPlatformLog, "[clip:image] enum Windows image formats offer={} formats=[{}]", s_.offer_id,
                      fmt::join(numbers, ", "));
        return s_.ole->sh_create_std_enum_fmt_etc(list, out);
    }

private:
    friend class win::ComObject<ImageDataObject>;
    ~ImageDataObject() override = default;

    win::HResult check_image_format(const win::FormatEtc& f) const {
        if (f.aspect != win::kDvAspectContent) return win::kDvEFormatEtc;
        if ((f.tymed & win::kTymedHGlobal) == 0) return win::kDvETymed;
        return source_of(f.format) ? win::kSOk : win::kDvEFormatEtc;
    }

    std::optional<std::uint8_t> source_of(std::uint16_t format) const {
        for (const auto& [f, id] : s_.formats)
            if (f == format) return id;
        return std::nullopt;
    }

    void unregister(std::uint64_t transfer) {
        {
            std::lock_guard lock(s_.shared->image_streams.mu);
            s_.shared->image_streams.value.erase(transfer);
        }
        std::lock_guard lock(s_.shared->image_requests.mu);
        s_.shared->image_requests.value.erase(transfer);
    }

    // One request and the wait for its bytes.
    std::expected<std::vector<std::uint8_t>, std::string> fetch(std::uint8_t source, int attempt, bool& channel_closed) {
        const std::uint64_t transfer = next_clipboard_id(s_.host->clock);
        auto stream = new_receive_stream(0);
        {
            std::lock_guard lock(s_.shared->image_streams.mu);
            s_.shared->image_streams.value.insert_or_assign(transfer, stream);
        }
        {
            std::lock_guard lock(s_.shared->image_requests.mu);
            (void)insert_image_request(s_.shared->image_requests.value, transfer,
                                       ImageRequest{.offer_id = s_.offer_id,
                                                    .format = source,
                                                    .retries = static_cast<std::uint8_t>(attempt)});
        }
        // The owner's stop cancels the streams it finds registered; one registered after that is seen here.
        if (s_.host->stopping.load()) {
            unregister(transfer);
            return std::unexpected(std::string("clipboard stream canceled"));
        }
        const protocol::ClipImageRequest request{.offer_id = s_.offer_id, .transfer_id = transfer, .format = source};
        if (!send_outbound_blocking(s_.outbound, request).queued()) {
            unregister(transfer);
            channel_closed = true;
            return std::unexpected(std::string("image request channel closed"));
        }
        logging::info(kClipPlatformLog, "[clip:image] paste request sent offer={} transfer={} format={} retry={}/{}",
                      s_.offer_id, transfer, encoded_image_format_name(source), attempt, kPasteAttempts - 1);
        std::vector<std::uint8_t> data;
        std::optional<StreamError> error;
        for (;;) {
            const std::size_t old = data.size();
            data.resize(old + kPasteReadSize);
            auto n = stream->read(std::span(data.data() + old, kPasteReadSize), s_.host->idle_timeout);
            if (!n) {
                error = n.error();
                break;
            }
            data.resize(old + *n);
            if (*n == 0) break;
        }
        unregister(transfer);
        if (error) {
            logging::warn(kClipPlatformLog, "[clip:image] paste wait failed offer={} transfer={} retry={}/{}: {}",
                          s_.offer_id, transfer, attempt, kPasteAttempts - 1, error->text);
            return std::unexpected(error->text);
        }
        return data;
    }

    win::HResult render_image_on_paste(const win::FormatEtc* format, win::StgMedium* medium) {
        if (!format) return win::kDvEFormatEtc;
        if (auto hr = check_image_format(*format); win::failed(hr)) return hr;
        if (!medium) return win::kEPointer;
        const std::uint8_t source = *source_of(format->format);
        logging::info(kClipPlatformLog, "[clip:image] Windows paste requested offer={} cf_format={} source_format={}",
                      s_.offer_id, format->format, encoded_image_format_name(source));
        std::optional<std::vector<std::uint8_t>> bytes;
        std::optional<std::string> last_error;
        for (int attempt = 0; attempt < kPasteAttempts && !s_.host->stopping.load(); ++attempt) {
            bool closed = false;
            auto got = fetch(source, attempt, closed);
            if (got) {
                bytes = std::move(*got);
                break;
            }
            last_error = got.error();
            if (closed) break;
        }
        if (!bytes) {
            logging::warn(kClipPlatformLog, "[clip:image] failed to satisfy Windows paste offer={} format={}: {}",
                          s_.offer_id, encoded_image_format_name(source), last_error.value_or("image stream failed"));
            return win::kDvEFormatEtc;
        }
        if (format->format == win::kCfDib && source != kImageDib) {
            auto dib = convert_to_dib(source, *bytes);
            if (!dib) {
                logging::warn(kClipPlatformLog,
                              "[clip:image] failed to convert Windows paste offer={} cf_format={} source_format={}: {}",
                              s_.offer_id, format->format, encoded_image_format_name(source), dib.error());
                return win::kDvEFormatEtc;
            }
            bytes = std::move(*dib);
        }
        return global_medium(*s_.api, *bytes, *medium);
    }

    static std::expected<std::vector<std::uint8_t>, std::string> convert_to_dib(std::uint8_t source,
                                                                               const std::vector<std::uint8_t>& bytes) {
        DecodeResult decoded = decode_clip_image(source, bytes);
        return std::visit(
            Overloaded{
                [](RgbaImage& image) -> std::expected<std::vector<std::uint8_t>, std::string> {
                    auto dib = rgba_to_dib(image.width, image.height, image.rgba);
                    if (!dib) return std::unexpected(dib.error().text);
                    return std::move(*dib);
                },
                [&](DecodeUnsupported&) -> std::expected<std::vector<std::uint8_t>, std::string> {
                    return std::unexpected(
                        fmt::format("cannot decode image format {} for CF_DIB", encoded_image_format_name(source)));
                },
                [](DecodeFailed& f) -> std::expected<std::vector<std::uint8_t>, std::string> {
                    return std::unexpected(f.text);
                },
            },
            decoded);
    }

    ImageObjectSetup s_;
};

}  // namespace

win::HResult global_medium(win::ClipboardApi& api, std::span<const std::uint8_t> bytes, win::StgMedium& medium) {
    const win::GlobalHandle block = api.global_alloc(win::kGmemMoveable, std::max<std::size_t>(bytes.size(), 1));
    auto os_failure = [&] {
        const auto code = api.get_last_error();
        return code == 0 ? win::kEOutOfMemory : win::hresult_from_win32(code);
    };
    if (!block) return os_failure();
    std::uint8_t* p = api.global_lock(block);
    if (!p) {
        const auto hr = os_failure();
        api.global_free(block);
        return hr;
    }
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    api.global_unlock(block);
    medium = win::StgMedium{.tymed = win::kTymedHGlobal, .hglobal = block, .stream = nullptr, .release_object = nullptr};
    return win::kSOk;
}

win::ComPtr<win::DataObject> make_image_data_object(ImageObjectSetup setup) {
    auto* object = new ImageDataObject(std::move(setup));
    return win::ComPtr<win::DataObject>::adopt(static_cast<win::DataObject*>(object));
}

}  // namespace korvane::clipboard::platform
