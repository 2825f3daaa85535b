#include "win/clipboard/virtual_files.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_set>

#include "clipboard/file_reader.hpp"
#include "clipboard/senders.hpp"
#include "logging.hpp"
#include "win/clipboard/delayed_image.hpp"
#include "win/com_object.hpp"
#include "win/file_descriptor.hpp"

namespace korvane::clipboard::platform {

namespace {

// One per installed offer, shared by the data object and every stream it handed out.
struct VirtualFileShared {
    std::vector<VirtualFile> entries;
    ReaderContext readers;
    VirtualFileFormats formats;
    bool cut = false;
    win::ClipboardApi* api = nullptr;
    win::OleClipboard* ole = nullptr;
    std::shared_ptr<const OleHost> host;
    std::mutex completed_mu;
    std::unordered_set<std::uint64_t> completed_files;  // read to their end
    std::atomic<bool> move_performed{false};            // the pasting program reported a move
    std::atomic<bool> move_notified{false};

    std::size_t file_count() const {
        return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [](const auto& e) { return !e.is_dir; }));
    }
    bool all_completed() {
        std::lock_guard lock(completed_mu);
        return completed_files.size() >= file_count();
    }

    // The peer deletes its sources when told, so the notice waits for both halves of a finished
    // move: every file read to its end and the program's report that it moved them. Either half may
    // come last; the exchange makes the notice happen once.
    void notify_move_when_done(std::string_view why) {
        if (!cut || !move_performed.load() || !all_completed()) return;
        if (move_notified.exchange(true)) return;
        logging::info(kClipPlatformLog, "[clip:move] {} batch={}; notifying source", why, readers.batch_id);
        OutboundSender outbound = readers.outbound;
        (void)send_outbound_blocking(outbound, protocol::ClipFilesMoved{.batch_id = readers.batch_id});
    }

    void mark_virtual_file_completed(std::uint64_t file_id) {
        if (!cut) return;
        {
            std::lock_guard lock(completed_mu);
            completed_files.insert(file_id);
        }
        notify_move_when_done("all virtual files completed");
    }
};

class VirtualFileStream final : public win::ComObject<VirtualFileStream>, public win::Stream {
public:
    VirtualFileStream(std::shared_ptr<VirtualFileShared> shared, VirtualFile entry, std::uint64_t start)
        : shared_(std::move(shared)), entry_(std::move(entry)),
          reader_(new_virtual_file_reader(shared_->readers, entry_.file_id, entry_.size, start)) {}
    COM_OBJECT_FORWARD_UNKNOWN

    void* interface_for(const win::Guid& iid) {
        return iid == win::kIidStream || iid == win::kIidSequentialStream ? static_cast<win::Stream*>(this) : nullptr;
    }

    win::HResult read(void* buffer, std::uint32_t n, std::uint32_t* count) override {
        if (count) *count = 0;
        if (n == 0) return win::kSOk;
        if (!buffer) return win::kStgEInvalidFunction;
        std::lock_guard lock(mu_);
        auto* out = static_cast<std::uint8_t*>(buffer);
        std::uint32_t total = 0;
        while (total < n) {
            auto got = resume_file_transfer(reader_, std::span(out + total, n - total));
            if (!got) {
                if (count) *count = total;
                logging::warn(kClipPlatformLog, "[clip:stream] read failed file={} offset={} error={}", entry_.file_id,
                              reader_.position, got.error().text);
                return win::kDvEFormatEtc;
            }
            if (*got == 0) break;
            total += static_cast<std::uint32_t>(*got);
        }
        if (count) *count = total;
        if (reader_.position == entry_.size && !completed_.exchange(true)) shared_->mark_virtual_file_completed(entry_.file_id);
        return total < n ? win::kSFalse : win::kSOk;
    }
    win::HResult write(const void*, std::uint32_t, std::uint32_t* written) override {
        if (written) *written = 0;
        return win::kStgEAccessDenied;
    }
    win::HResult seek(std::int64_t move, std::uint32_t origin, std::uint64_t* position) override {
        std::lock_guard lock(mu_);
        std::uint64_t base = 0;
        switch (origin) {
            case win::kStreamSeekSet: base = 0; break;
            case win::kStreamSeekCur: base = reader_.position; break;
            case win::kStreamSeekEnd: base = entry_.size; break;
            default: return win::kStgEInvalidFunction;
        }
        // Only the current position is a valid target: the bytes come in order from the peer.
        __extension__ typedef __int128 i128;
        const i128 wide = static_cast<i128>(base) + move;
        if (wide < 0 || wide > static_cast<i128>(std::numeric_limits<std::uint64_t>::max())) return win::kStgEInvalidFunction;
        const auto target = static_cast<std::uint64_t>(wide);
        if (target != reader_.position) return win::kStgEInvalidFunction;
        if (position) *position = target;
        return win::kSOk;
    }
    win::HResult set_size(std::uint64_t) override { return win::kStgEAccessDenied; }
    win::HResult copy_to(win::Stream* target, std::uint64_t count, std::uint64_t* read_out,
                         std::uint64_t* written_out) override {
        if (!target) return win::kStgEInvalidFunction;
        std::vector<std::uint8_t> buffer(kVirtualFileReadSize);
        std::uint64_t total_read = 0, total_written = 0;
        while (count > 0) {
            const auto want = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, buffer.size()));
            std::uint32_t got = 0;
            if (const auto hr = read(buffer.data(), want, &got); win::failed(hr)) return hr;
            if (got == 0) break;
            std::uint32_t put = 0;
            if (const auto hr = target->write(buffer.data(), got, &put); hr != win::kSOk) return hr;
            total_read = saturating_add(total_read, got);
            total_written = saturating_add(total_written, put);
            count -= std::min<std::uint64_t>(count, got);
            if (put < got) break;
        }
        if (read_out) *read_out = total_read;
        if (written_out) *written_out = total_written;
        return win::kSOk;
    }
    win::HResult commit(std::uint32_t) override { return win::kSOk; }
    win::HResult revert() override { return win::kStgEInvalidFunction; }
    win::HResult lock_region(std::uint64_t, std::uint64_t, std::uint32_t) override { return win::kStgEInvalidFunction; }
    win::HResult unlock_region(std::uint64_t, std::uint64_t, std::uint32_t) override { return win::kStgEInvalidFunction; }
    win::HResult stat(win::StatStg* out, std::uint32_t) override {
        if (!out) return win::kStgEInvalidFunction;
        *out = win::StatStg{};
        out->type = win::kStgTyStream;
        out->size = entry_.size;
        return win::kSOk;
    }
    win::HResult clone(win::Stream** out) override {
        if (!out) return win::kStgEInvalidFunction;
        std::uint64_t at = 0;
        {
            std::lock_guard lock(mu_);
            at = reader_.position;
        }
        *out = new VirtualFileStream(shared_, entry_, at);
        return win::kSOk;
    }

private:
    friend class win::ComObject<VirtualFileStream>;
    ~VirtualFileStream() override {
        std::lock_guard lock(mu_);
        release_virtual_file_reader(reader_);
    }

    std::shared_ptr<VirtualFileShared> shared_;
    const VirtualFile entry_;
    std::mutex mu_;  // reader_
    VirtualFileReader reader_;
    std::atomic<bool> completed_{false};
};

class VirtualFileDataObject final : public win::ComObject<VirtualFileDataObject>, public win::DataObjectWithoutAdvise {
public:
    explicit VirtualFileDataObject(std::shared_ptr<VirtualFileShared> shared) : s_(std::move(shared)) {}
    COM_OBJECT_FORWARD_UNKNOWN

    void* interface_for(const win::Guid& iid) {
        return iid == win::kIidDataObject ? static_cast<win::DataObject*>(this) : nullptr;
    }

    win::HResult get_data(const win::FormatEtc* format, win::StgMedium* medium) override {
        if (!format) return win::kDvEFormatEtc;
        if (const auto hr = check_format(*format); win::failed(hr)) return hr;
        if (!medium) return win::kEPointer;
        if (format->format == s_->formats.descriptor) return descriptor(*medium);
        if (format->format == s_->formats.preferred) {
            std::uint8_t effect[4];
            win::store_u32le(s_->cut ? win::kDropEffectMove : win::kDropEffectCopy, effect);
            return global_medium(*s_->api, effect, *medium);
        }
        return contents(*format, *medium);
    }
    win::HResult get_data_here(const win::FormatEtc*, win::StgMedium*) override { return win::kENotImpl; }
    win::HResult query_get_data(const win::FormatEtc* format) override {
        return format ? check_format(*format) : win::kDvEFormatEtc;
    }
    win::HResult get_canonical_format_etc(const win::FormatEtc*, win::FormatEtc* out) override {
        if (out) out->target_device = nullptr;
        return win::kSFalse;
    }
    win::HResult set_data(const win::FormatEtc* format, win::StgMedium* medium, bool) override {
        if (!format || !medium) return win::kDvEFormatEtc;
        if (format->format != s_->formats.performed) return win::kENotImpl;
        if ((medium->tymed & win::kTymedHGlobal) == 0) return win::kDvETymed;
        if (!medium->hglobal) return win::kDvEFormatEtc;
        const std::size_t size = s_->api->global_size(medium->hglobal);
        const std::uint8_t* p = s_->api->global_lock(medium->hglobal);
        if (!p) return win::kDvEFormatEtc;
        const std::uint32_t effect = size >= 4 ? win::load_u32le(p) : 0;
        s_->api->global_unlock(medium->hglobal);
        logging::info(kClipPlatformLog, "[clip:move] performed drop effect batch={} effect={} cut={}", s_->readers.batch_id,
                      effect, s_->cut);
        if (s_->cut && (effect & win::kDropEffectMove) != 0) {
            s_->move_performed.store(true);
            s_->notify_move_when_done("pasting program performed move");
        }
        return win::kSOk;
    }
    win::HResult enum_format_etc(std::uint32_t direction, win::EnumFormatEtc** out) override {
        if (direction != win::kDataDirGet) return win::kENotImpl;
        std::vector<win::FormatEtc> list;
        const auto whole = [](std::uint16_t f) {
            return win::FormatEtc{.format = f, .target_device = nullptr, .aspect = win::kDvAspectContent, .lindex = -1,
                                  .tymed = win::kTymedHGlobal};
        };
        list.push_back(whole(s_->formats.descriptor));
        list.push_back(whole(s_->formats.preferred));
        for (std::size_t i = 0; i < s_->entries.size(); ++i) {
            if (s_->entries[i].is_dir) continue;
            list.push_back(win::FormatEtc{.format = s_->formats.contents,
                                          .target_device = nullptr,
                                          .aspect = win::kDvAspectContent,
                                          .lindex = static_cast<std::int32_t>(i),
                                          .tymed = win::kTymedHGlobal | win::kTymedIStream});
        }
        const auto hr = s_->ole->sh_create_std_enum_fmt_etc(list, out);
        logging::info(kClipPlatformLog, "[clip:ole] enum formats batch={} count={} files={}", s_->readers.batch_id,
                      list.size(), s_->entries.size());
        return hr;
    }

private:
    friend class win::ComObject<VirtualFileDataObject>;
    ~VirtualFileDataObject() override = default;

    win::HResult check_format(const win::FormatEtc& f) const {
        if (f.aspect != win::kDvAspectContent) return win::kDvEFormatEtc;
        if (f.format == s_->formats.descriptor || f.format == s_->formats.preferred) {
            return (f.tymed & win::kTymedHGlobal) != 0 ? win::kSOk : win::kDvETymed;
        }
        if (f.format == s_->formats.contents) {
            if ((f.tymed & (win::kTymedHGlobal | win::kTymedIStream)) == 0) return win::kDvETymed;
            if (f.lindex < 0 || static_cast<std::size_t>(f.lindex) >= s_->entries.size()) return win::kDvELindex;
            return s_->entries[static_cast<std::size_t>(f.lindex)].is_dir ? win::kDvEFormatEtc : win::kSOk;
        }
        return win::kDvEFormatEtc;
    }

    win::HResult descriptor(win::StgMedium& medium) {
        std::vector<win::FileDescriptor> list;
        list.reserve(s_->entries.size());
        for (const auto& e : s_->entries) {
            std::string text = e.relative_path.empty() ? e.name : e.relative_path;
            std::replace(text.begin(), text.end(), '/', '\\');
            list.push_back(win::FileDescriptor{
                .flags = e.is_dir ? win::kFdUnicode | win::kFdAttributes
                                  : win::kFdUnicode | win::kFdProgressUi | win::kFdFileSize | win::kFdAttributes,
                .attributes = e.is_dir ? win::kFileAttributeDirectory : win::kFileAttributeNormal,
                .size = e.is_dir ? 0 : e.size,
                .name = win::to_utf16(text)});
        }
        std::vector<std::uint8_t> block(win::file_group_descriptor_size(list.size()), 0);
        win::store_file_group_descriptor(list, block.data());
        return global_medium(*s_->api, block, medium);
    }

    win::HResult contents(const win::FormatEtc& format, win::StgMedium& medium) {
        const VirtualFile& entry = s_->entries[static_cast<std::size_t>(format.lindex)];
        if (!entry.stream) return win::kDvEFormatEtc;
        if ((format.tymed & win::kTymedIStream) != 0) {
            auto* stream = new VirtualFileStream(s_, entry, 0);
            medium = win::StgMedium{.tymed = win::kTymedIStream, .hglobal = {}, .stream = stream, .release_object = nullptr};
            return win::kSOk;
        }
        // Only global memory: the whole file is collected before the answer.
        VirtualFileReader reader = new_virtual_file_reader(s_->readers, entry.file_id, entry.size, 0);
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint8_t> buffer(kVirtualFileReadSize);
        for (;;) {
            auto got = resume_file_transfer(reader, buffer);
            if (!got) {
                logging::warn(kClipPlatformLog, "Failed to read virtual clipboard fallback stream file {} ({}): {}",
                              entry.name, entry.file_id, got.error().text);
                release_virtual_file_reader(reader);
                return win::kDvEFormatEtc;
            }
            if (*got == 0) break;
            bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*got));
        }
        s_->mark_virtual_file_completed(entry.file_id);
        const auto hr = global_medium(*s_->api, bytes, medium);
        release_virtual_file_reader(reader);
        return hr;
    }

    std::shared_ptr<VirtualFileShared> s_;
};

}  // namespace

win::ComPtr<win::DataObject> make_virtual_file_data_object(VirtualFileFormats formats, VirtualFileOffer offer,
                                                           win::ClipboardApi& api, win::OleClipboard& ole,
                                                           std::shared_ptr<const OleHost> host) {
    auto shared = std::make_shared<VirtualFileShared>();
    shared->entries = std::move(offer.files);
    shared->readers = ReaderContext{.shared = std::move(offer.shared),
                                    .outbound = std::move(offer.outbound),
                                    .batch_id = offer.batch_id,
                                    .clock = host->clock,
                                    .idle_timeout = host->idle_timeout};
    shared->formats = formats;
    shared->cut = offer.cut;
    shared->api = &api;
    shared->ole = &ole;
    shared->host = std::move(host);
    auto* object = new VirtualFileDataObject(std::move(shared));
    return win::ComPtr<win::DataObject>::adopt(static_cast<win::DataObject*>(object));
}

}  // namespace korvane::clipboard::platform
