#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <thread>

#include "clipboard/file_reader.hpp"
#include "clipboard/file_receive.hpp"
#include "clipboard/part_file.hpp"
#include "win/clipboard/delayed_image.hpp"
#include "win/clipboard/virtual_files.hpp"
#include "win/com_object.hpp"
#include "win/file_descriptor.hpp"
#include "clipboard_fixtures.hpp"
#include "sim/clipboard/clipboard.hpp"
#include "sim/clipboard/file_paste.hpp"
#include "test_env.hpp"
#include "util/fnv.hpp"
#include "win/drop_files.hpp"

namespace korvane::clipboard {
namespace {

using namespace std::chrono_literals;
using namespace protocol;
namespace fs = std::filesystem;
using test::ClipHarness;
using test::messages_of;

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A worker's receive side over a simulated clipboard, with the clipboard cache in a temporary folder.
struct Rig {
    test::TempDir dir;
    fs::path cache = dir / "cache";
    ClipHarness h{256, cache};
    ManualClock clock;
    sim::Clipboard clip{clock};
    ClipWorkerContext ctx{h.shared, std::make_shared<SharedClipRoutes>(), std::make_shared<SharedReceiveState>(),
                          std::make_shared<SenderThreads>(), clock, &clip};
    ClipReceiveState& state = ctx.receive->state;

    Rig() { fs::create_directories(cache); }
    void handle(const WireMessage& m) {
        std::lock_guard lock(ctx.receive->mu);
        handle_clipboard_message(ctx, m, state);
    }
    // A registered batch of one file whose reader (target) asked under `transfer`.
    ReceiveStreamPtr batch_with_reader(std::uint64_t batch, std::uint64_t file, std::uint64_t target,
                                       std::uint64_t transfer, std::uint64_t size) {
        state.receive_batches[batch] = IncomingFileBatch{{file}};
        state.file_batch_of[file] = batch;
        state.file_targets[file] = FileTarget{fs::path("<stream>") / "f.txt", true};
        state.file_streams[file] = new_receive_stream(size, clock);
        auto stream = new_receive_stream(size, clock);
        h.shared->file_stream_registry.insert(FileStreamKey{file, target, transfer}, stream);
        return stream;
    }
    std::vector<std::string> clipboard_paths() {
        auto block = clip.paste_format(win::kCfHdrop, sim::PasteRoute::Win32);
        if (!block) return {};
        std::vector<std::string> out;
        for (const auto& p : win::drop_files_paths(*block).value_or(std::vector<std::u16string>{})) {
            out.push_back(win::to_utf8(p));
        }
        return out;
    }
    std::vector<fs::path> cache_files() {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(cache)) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }
};

std::string drain(ReceiveStream& s, std::optional<StreamError>* error = nullptr) {
    std::string out;
    std::uint8_t buffer[64];
    for (;;) {
        auto n = s.read(buffer, 1s);
        if (!n) {
            if (error) *error = n.error();
            return out;
        }
        if (*n == 0) return out;
        out.append(buffer, buffer + *n);
    }
}

// Transfers into a reader's stream: a verified one completes it; a bad chunk, a wrong checksum or a
// short file fail the transfer, cancel the stream and log the batch's give-up lines. A gap in the
// sequence (chunks lost with a connection) leaves the stream lost instead, for its reader to resume.
TEST(FileReceive, StreamTransfersVerifyOrFail) {
    const std::string content = "hello";
    struct Case {
        const char* what;
        std::uint64_t checksum;
        std::vector<std::pair<std::uint32_t, std::string>> chunks;
        bool ok;
        const char* warning;
        StreamErrorKind kind = StreamErrorKind::Interrupted;
    };
    const Case cases[] = {
        {"whole", fnv1a64(bytes(content)), {{0, "he"}, {1, "llo"}}, true, nullptr},
        {"no checksum", 0, {{0, "hello"}}, true, nullptr},
        {"seq 0, 1, 3", 0, {{0, "h"}, {1, "e"}, {3, "llo"}}, false, "[clip:recv] file chunks lost path=<stream>/f.txt transfer=7000 received=2/5",
         StreamErrorKind::ConnectionReset},
        {"seq 0, 1, 1", 0, {{0, "h"}, {1, "e"}, {1, "llo"}}, false, "Clipboard file chunk sequence mismatch"},
        {"checksum", 12345, {{0, "hello"}}, false, "Clipboard file checksum mismatch"},
        {"short", 0, {{0, "hell"}}, false, "Clipboard file size mismatch"},
        {"a byte over", 0, {{0, "hello!"}}, false, "Clipboard file chunk overflow"},
    };
    for (const auto& c : cases) {
        Rig r;
        test::LogRecorder logs;
        auto stream = r.batch_with_reader(7, 70, 700, 7000, content.size());
        r.handle(ClipFileStart{.transfer_id = 7000, .id = 70, .target_id = 700, .name = "f.txt", .size = 5,
                               .checksum = c.checksum});
        EXPECT_EQ(r.state.file_receives.size(), 1u) << c.what;
        EXPECT_EQ(r.h.shared->file_stream_registry.size(), 0u) << c.what;  // claimed by the start
        for (const auto& [seq, data] : c.chunks) {
            r.handle(ClipFileChunk{.transfer_id = 7000, .id = 70, .target_id = 700, .seq = seq, .data = bytes(data)});
        }
        r.handle(ClipFileEnd{.transfer_id = 7000, .id = 70, .target_id = 700});
        EXPECT_TRUE(r.state.file_receives.empty()) << c.what;
        std::optional<StreamError> error;
        const std::string got = drain(*stream, &error);
        if (c.ok) {
            EXPECT_EQ(got, content) << c.what;
            EXPECT_FALSE(error) << c.what;
            EXPECT_TRUE(logs.contains("[clip:recv] file complete path=<stream>/f.txt received=5")) << c.what;
        } else {
            ASSERT_TRUE(error) << c.what;
            EXPECT_EQ(error->kind, c.kind) << c.what;
            // What a lost stream had taken stays for its reader.
            if (c.kind == StreamErrorKind::ConnectionReset) {
                EXPECT_EQ(got, "he") << c.what;
            }
            EXPECT_TRUE(logs.contains(c.warning)) << c.what;
            EXPECT_TRUE(logs.contains("[clip:lifecycle] retry_stale_batch batch=7 transfer=7000 active_transfer=None"))
                << c.what;
            EXPECT_TRUE(logs.contains("[clip:lifecycle] recv_file_failed batch=7 transfer=7000 source_path_id=70 "
                                      "target_path_id=700 after 3 retries"))
                << c.what;
        }
        EXPECT_TRUE(r.clipboard_paths().empty()) << c.what;  // a file of an offer is its reader's alone
    }
}

// Starts that find no sink record nothing: a target no reader registered, and a target-0 start for a
// file of an installed offer (whose prepared stream no one drains).
TEST(FileReceive, StartsWithoutAReaderAreRefused) {
    Rig r;
    test::LogRecorder logs;
    (void)r.batch_with_reader(7, 70, 700, 7000, 5);
    r.handle(ClipFileStart{.transfer_id = 1, .id = 70, .target_id = 999, .name = "f.txt", .size = 5, .checksum = 0});
    EXPECT_TRUE(logs.contains("recv_stream_target_mismatch source_path_id=70 target_path_id=999 transfer=1"));
    EXPECT_TRUE(logs.contains("Failed to create clipboard transfer file f.txt: missing exact stream target receiver"));
    r.handle(ClipFileChunk{.transfer_id = 1, .id = 70, .target_id = 999, .seq = 0, .data = bytes("x")});
    EXPECT_TRUE(logs.contains("recv_chunk_without_start source_path_id=70 target_path_id=999 transfer=1 seq=0"));
    r.handle(ClipFileStart{.transfer_id = 2, .id = 70, .target_id = 0, .name = "f.txt", .size = 5, .checksum = 0});
    EXPECT_TRUE(logs.contains("recv_unrequested_offer_file source_path_id=70 transfer=2"));
    EXPECT_TRUE(r.state.file_receives.empty());
    EXPECT_TRUE(r.cache_files().empty());
}

// A pushed file (target 0, no offer) lands in the cache under a name reserved for it and goes on the
// clipboard by itself; two pushes of one name get two files; one that overruns its size leaves nothing.
TEST(FileReceive, PushedFilesLandInTheCacheUnderReservedNames) {
    Rig r;
    auto push = [&](std::uint64_t transfer, std::uint64_t id, const std::string& data, std::uint64_t size) {
        r.handle(ClipFileStart{.transfer_id = transfer, .id = id, .target_id = 0, .name = "a.txt", .size = size,
                               .checksum = fnv1a64(bytes(data))});
        r.handle(ClipFileChunk{.transfer_id = transfer, .id = id, .target_id = 0, .seq = 0, .data = bytes(data)});
        r.handle(ClipFileEnd{.transfer_id = transfer, .id = id, .target_id = 0});
    };
    push(1, 11, "first", 5);
    EXPECT_EQ(r.cache_files(), (std::vector<fs::path>{"a.txt"}));
    EXPECT_EQ(read_all(r.cache / "a.txt"), "first");
    EXPECT_EQ(r.clipboard_paths(), (std::vector<std::string>{(r.cache / "a.txt").string()}));
    push(2, 12, "second", 6);
    EXPECT_EQ(r.cache_files(), (std::vector<fs::path>{"a (1).txt", "a.txt"}));
    EXPECT_EQ(read_all(r.cache / "a (1).txt"), "second");
    EXPECT_EQ(r.clipboard_paths(), (std::vector<std::string>{(r.cache / "a (1).txt").string()}));
    push(3, 13, "toolong", 3);
    EXPECT_EQ(r.cache_files(), (std::vector<fs::path>{"a (1).txt", "a.txt"}));  // nothing left behind
    // A start that is replaced before its end takes its part file and reservation with it.
    r.handle(ClipFileStart{.transfer_id = 4, .id = 14, .target_id = 0, .name = "b.bin", .size = 9, .checksum = 0});
    EXPECT_EQ(r.cache_files().size(), 4u);  // b.bin reserved, its part file open
    r.handle(ClipFileStart{.transfer_id = 4, .id = 14, .target_id = 0, .name = "c.bin", .size = 9, .checksum = 0});
    r.handle(ClipFilesCancel{.batch_id = 1, .transfer_id = 4});
    r.state.file_receives.clear();
    EXPECT_EQ(r.cache_files(), (std::vector<fs::path>{"a (1).txt", "a.txt"}));
}

TEST(FileReceive, NamesOfReceivedFiles) {
    test::TempDir dir;
    EXPECT_EQ(part_file_name(dir / "report.pdf"), dir / "report.pdf.korvane-part");
    EXPECT_EQ(part_file_name(fs::path("/")), fs::path("/") / "clipboard-file.korvane-part");
    test::write_text_file(dir / "a.txt", "x");
    test::write_text_file(dir / "a", "x");
    test::write_text_file(dir / ".cfg", "x");
    struct Case {
        const char* name;
        const char* expected;
    };
    for (const Case c : {Case{"a.txt", "a (1).txt"}, Case{"a", "a (1)"}, Case{".cfg", ".cfg (1)"},
                         Case{"b:c?.txt", "b_c_.txt"}, Case{"", "clipboard-file"}}) {
        auto got = unique_file_name(dir.path(), c.name);
        ASSERT_TRUE(got) << c.name;
        EXPECT_EQ(got->path, dir / c.expected) << c.name;
        EXPECT_TRUE(fs::is_regular_file(got->path)) << c.name;  // reserved: the next call passes it by
    }
    for (int n = 2; n <= 9999; ++n) test::write_text_file(dir / ("a (" + std::to_string(n) + ").txt"), "");
    auto last = unique_file_name(dir.path(), "a.txt");
    ASSERT_TRUE(last);
    const std::string name = last->path.filename().string();
    EXPECT_TRUE(name.ends_with("-a.txt")) << name;
    EXPECT_GT(name.size(), 7u);
}

// Only paths that name, without following a link, something inside the clipboard cache are placed.
TEST(FileReceive, FileListsOnlyPlaceCachedFiles) {
    Rig r;
    test::write_text_file(r.cache / "ok.txt", "x");
    test::write_text_file(r.dir / "outside.txt", "x");
    fs::create_directories(r.cache / "sub");
    fs::create_symlink(r.dir / "outside.txt", r.cache / "link.txt");
    fs::create_directory_symlink(r.dir.path(), r.cache / "linkdir");
    const std::string ok = (r.cache / "ok.txt").string();
    struct Case {
        std::string path;
        bool placed;
    };
    const Case cases[] = {
        {ok, true},
        {(r.cache / "sub").string(), true},
        {"/etc/passwd", false},
        {"../x", false},
        {(r.cache / ".." / "outside.txt").string(), false},
        {(r.cache / "link.txt").string(), false},
        {(r.cache / "linkdir" / "outside.txt").string(), false},
        {(r.cache / "missing.txt").string(), false},
        {r.cache.string(), false},
        {"C:\\Users\\x.txt", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cached_file_list(r.cache, {c.path}).size(), c.placed ? 1u : 0u) << c.path;
    }
    const auto before = r.clip.state().sequence;
    r.handle(ClipFileList{.files = {"/etc/passwd", "../x"}});
    EXPECT_EQ(r.clip.state().sequence, before);  // none left: the clipboard is untouched
    r.handle(ClipFileList{.files = {"/etc/passwd", ok}});
    EXPECT_EQ(r.clipboard_paths(), std::vector<std::string>{ok});
}

// ---- the reader ----

// Plays the peer's file sender: answers each range request of the reader with the bytes of `content`
// from the offset on (plus `extra` bytes, announced in the start as part of the file), through the
// worker's handlers.
struct ReaderRig : Rig {
    std::string content;
    std::map<std::uint64_t, std::string> contents;  // by file id, when files differ
    std::string extra;
    bool answer = true;
    std::vector<WireMessage> seen;
    std::mutex seen_mu;
    ReaderContext reader_ctx{h.shared, *h.shared->outbound.value, 5, clock, kStreamIdleTimeout};
    std::jthread peer;

    void start() {
        peer = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                bool timed_out = false;
                auto m = h.outbound_rx.receive_blocking(10ms, &timed_out);
                if (!m) {
                    if (timed_out) continue;
                    return;
                }
                {
                    std::lock_guard lock(seen_mu);
                    seen.push_back(*m);
                }
                const auto* req = std::get_if<ClipFilesRequestRange>(&*m);
                if (!req || !answer) continue;
                const std::string& whole = contents.contains(*req->file_id) ? contents[*req->file_id] : content;
                const std::string part = whole.substr(req->offset) + extra;
                handle(ClipFileStart{.transfer_id = req->transfer_id, .id = *req->file_id, .target_id = req->target_id,
                                     .name = "f.txt", .size = req->length + extra.size(), .checksum = 0});
                for (std::size_t at = 0, seq = 0; at < part.size(); at += 3, ++seq) {
                    handle(ClipFileChunk{.transfer_id = req->transfer_id, .id = *req->file_id,
                                         .target_id = req->target_id, .seq = static_cast<std::uint32_t>(seq),
                                         .data = bytes(part.substr(at, 3))});
                }
                handle(ClipFileEnd{.transfer_id = req->transfer_id, .id = *req->file_id, .target_id = req->target_id});
            }
        });
    }
    std::vector<WireMessage> messages() {
        std::lock_guard lock(seen_mu);
        return seen;
    }
};

std::expected<std::string, StreamError> read_file(VirtualFileReader& reader, std::size_t piece) {
    std::string out;
    std::vector<std::uint8_t> buffer(piece);
    for (;;) {
        auto n = resume_file_transfer(reader, buffer);
        if (!n) return std::unexpected(n.error());
        if (*n == 0) return out;
        out.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n));
    }
}

TEST(FileReader, ReadsItsRangeAndFailsOnTooMuch) {
    {
        ReaderRig r;
        r.content = "0123456789";
        r.start();
        auto reader = new_virtual_file_reader(r.reader_ctx, 70, 10, 0);
        auto got = read_file(reader, 4);
        ASSERT_TRUE(got) << got.error().text;
        EXPECT_EQ(*got, "0123456789");
        release_virtual_file_reader(reader);
        const auto requests = messages_of<ClipFilesRequestRange>(r.messages());
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].batch_id, 5u);
        EXPECT_EQ(requests[0].target_id, reader.target_id);
        EXPECT_EQ(requests[0].offset, 0u);
        EXPECT_EQ(requests[0].length, 10u);
        EXPECT_TRUE(messages_of<ClipFilesCancel>(r.messages()).empty());  // a complete read cancels nothing
    }
    {
        ReaderRig r;
        r.content = "0123456789";
        r.extra = "!";
        r.start();
        auto reader = new_virtual_file_reader(r.reader_ctx, 70, 10, 0);
        auto got = read_file(reader, 64);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().kind, StreamErrorKind::InvalidData);
        auto again = read_file(reader, 64);  // stored: fails at once, no new request
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error().kind, StreamErrorKind::InvalidData);
        EXPECT_EQ(messages_of<ClipFilesRequestRange>(r.messages()).size(), 1u);
    }
}

TEST(FileReader, DroppedRequestsAreCancelled) {
    // Released in the middle of the file: the transfer in flight is cancelled at the peer.
    {
        ReaderRig r;
        r.content = "0123456789";
        r.start();
        auto reader = new_virtual_file_reader(r.reader_ctx, 70, 10, 0);
        std::vector<std::uint8_t> buffer(2);
        ASSERT_EQ(resume_file_transfer(reader, buffer).value_or(0), 2u);
        const std::uint64_t transfer = *reader.transfer_id;
        release_virtual_file_reader(reader);
        std::this_thread::sleep_for(30ms);
        const auto cancels = messages_of<ClipFilesCancel>(r.messages());
        ASSERT_EQ(cancels.size(), 1u);
        EXPECT_EQ(cancels[0].batch_id, 5u);
        EXPECT_EQ(cancels[0].transfer_id, transfer);
    }
    // A peer that never answers: after each 15 s of silence the request is cancelled and asked again,
    // three times; then the read fails and stays failed.
    {
        ReaderRig r;
        r.answer = false;
        r.start();
        auto reader = new_virtual_file_reader(r.reader_ctx, 70, 10, 0);
        std::atomic<bool> done{false};
        std::expected<std::string, StreamError> got;
        std::jthread read([&] {
            got = read_file(reader, 4);
            done = true;
        });
        while (!done) {
            r.clock.advance(1s);
            std::this_thread::sleep_for(2ms);
        }
        read.join();
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().kind, StreamErrorKind::TimedOut);
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(messages_of<ClipFilesCancel>(r.messages()).size(), 4u);
        EXPECT_EQ(r.h.shared->file_stream_registry.size(), 0u);
        EXPECT_EQ(read_file(reader, 4).error().kind, StreamErrorKind::TimedOut);
        EXPECT_EQ(messages_of<ClipFilesRequestRange>(r.messages()).size(), 4u);
    }
    // A closed outbound channel: the request cannot go out.
    {
        ReaderRig r;
        r.h.outbound_rx = Receiver<WireMessage>{};
        auto reader = new_virtual_file_reader(r.reader_ctx, 70, 10, 0);
        auto got = read_file(reader, 4);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().kind, StreamErrorKind::BrokenPipe);
    }
}

// ---- the virtual file data object ----

struct ObjectRig : ReaderRig {
    std::shared_ptr<platform::OleHost> host = [this] {
        auto h = std::make_shared<platform::OleHost>();
        h->clock = clock;
        return h;
    }();
    platform::VirtualFileFormats formats{
        .descriptor = static_cast<std::uint16_t>(clip.register_clipboard_format(win::kFileGroupDescriptorFormat)),
        .contents = static_cast<std::uint16_t>(clip.register_clipboard_format(win::kFileContentsFormat)),
        .preferred = static_cast<std::uint16_t>(clip.register_clipboard_format(win::kPreferredDropEffectFormat)),
        .performed = static_cast<std::uint16_t>(clip.register_clipboard_format(win::kPerformedDropEffectFormat))};

    win::ComPtr<win::DataObject> object(std::vector<platform::VirtualFile> files, bool cut) {
        platform::VirtualFileOffer offer{.files = std::move(files), .outbound = *h.shared->outbound.value,
                                         .shared = h.shared, .batch_id = 5, .cut = cut};
        return platform::make_virtual_file_data_object(formats, std::move(offer), clip, clip, host);
    }
    std::vector<std::uint8_t> block(win::GlobalHandle g) {
        std::vector<std::uint8_t> out(clip.global_size(g));
        const std::uint8_t* p = clip.global_lock(g);
        std::copy(p, p + out.size(), out.begin());
        clip.global_unlock(g);
        clip.global_free(g);
        return out;
    }
    win::FormatEtc contents_at(std::int32_t lindex, std::uint32_t tymed = win::kTymedIStream) const {
        return win::FormatEtc{.format = formats.contents, .target_device = nullptr, .aspect = win::kDvAspectContent,
                              .lindex = lindex, .tymed = tymed};
    }
    win::FormatEtc whole(std::uint16_t format) const {
        return win::FormatEtc{.format = format, .target_device = nullptr, .aspect = win::kDvAspectContent, .lindex = -1,
                              .tymed = win::kTymedHGlobal};
    }
    void set_performed(win::DataObject& o, std::uint32_t effect) {
        const auto g = clip.global_alloc(win::kGmemMoveable, 4);
        win::store_u32le(effect, clip.global_lock(g));
        clip.global_unlock(g);
        auto f = whole(formats.performed);
        win::StgMedium m{.tymed = win::kTymedHGlobal, .hglobal = g, .stream = nullptr, .release_object = nullptr};
        EXPECT_EQ(o.set_data(&f, &m, false), win::kSOk);
        clip.global_free(g);
    }
};

platform::VirtualFile vfile(std::uint64_t id, std::string path, std::uint64_t size) {
    return platform::VirtualFile{.name = path.substr(path.rfind('/') + 1), .relative_path = path, .file_id = id,
                                 .size = size, .stream = new_receive_stream(size), .is_dir = false};
}
platform::VirtualFile vdir(std::uint64_t id, std::string path) {
    return platform::VirtualFile{.name = path, .relative_path = path, .file_id = id, .size = 0, .stream = nullptr,
                                 .is_dir = true};
}

TEST(VirtualFiles, DescribeTheTreeAndCheckEachRequest) {
    ObjectRig r;
    auto object = r.object({vdir(1, "a"), vfile(2, "a/b.txt", 5)}, false);

    win::ComPtr<win::EnumFormatEtc> formats;
    ASSERT_EQ(object->enum_format_etc(win::kDataDirGet, formats.put()), win::kSOk);
    std::vector<win::FormatEtc> listed(4);
    std::uint32_t fetched = 0;
    formats->next(4, listed.data(), &fetched);
    ASSERT_EQ(fetched, 3u);
    EXPECT_EQ(listed[0], r.whole(r.formats.descriptor));
    EXPECT_EQ(listed[1], r.whole(r.formats.preferred));
    EXPECT_EQ(listed[2], r.contents_at(1, win::kTymedHGlobal | win::kTymedIStream));

    win::StgMedium m;
    auto descriptor = r.whole(r.formats.descriptor);
    ASSERT_EQ(object->get_data(&descriptor, &m), win::kSOk);
    const auto tree = win::load_file_group_descriptor(r.block(m.hglobal));
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->size(), 2u);
    EXPECT_EQ((*tree)[0].name, u"a");
    EXPECT_EQ((*tree)[0].flags, 0x80000004u);
    EXPECT_EQ((*tree)[0].attributes, 0x10u);
    EXPECT_EQ((*tree)[1].name, u"a\\b.txt");
    EXPECT_EQ((*tree)[1].flags, 0x80004044u);
    EXPECT_EQ((*tree)[1].attributes, 0x80u);
    EXPECT_EQ((*tree)[1].size, 5u);
    auto preferred = r.whole(r.formats.preferred);
    ASSERT_EQ(object->get_data(&preferred, &m), win::kSOk);
    EXPECT_EQ(win::load_u32le(r.block(m.hglobal).data()), win::kDropEffectCopy);

    struct Case {
        win::FormatEtc format;
        win::HResult result;
    };
    auto aspect = r.contents_at(1);
    aspect.aspect = 4;
    const Case cases[] = {
        {r.contents_at(0), win::kDvEFormatEtc},  // a folder
        {r.contents_at(2), win::kDvELindex},
        {r.contents_at(-1), win::kDvELindex},
        {r.contents_at(1, 0), win::kDvETymed},
        {aspect, win::kDvEFormatEtc},
        {r.whole(r.formats.performed), win::kDvEFormatEtc},
        {r.contents_at(1), win::kSOk},
    };
    for (const auto& c : cases) EXPECT_EQ(object->query_get_data(&c.format), c.result) << c.format.lindex;
}

TEST(VirtualFiles, StreamsHandOutTheBytesInOrder) {
    ObjectRig r;
    r.content = "hello";
    r.start();
    auto object = r.object({vdir(1, "a"), vfile(2, "a/b.txt", 5)}, false);
    win::StgMedium m;
    // A stream is given when one is allowed, even beside global memory.
    auto both = r.contents_at(1, win::kTymedIStream | win::kTymedHGlobal);
    ASSERT_EQ(object->get_data(&both, &m), win::kSOk);
    ASSERT_EQ(m.tymed, win::kTymedIStream);
    auto stream = win::ComPtr<win::Stream>::adopt(m.stream);
    win::StatStg st;
    ASSERT_EQ(stream->stat(&st, 0), win::kSOk);
    EXPECT_EQ(st.type, win::kStgTyStream);
    EXPECT_EQ(st.size, 5u);
    std::uint64_t at = 99;
    EXPECT_EQ(stream->seek(0, win::kStreamSeekCur, &at), win::kSOk);
    EXPECT_EQ(at, 0u);
    char buffer[10] = {};
    std::uint32_t got = 0;
    EXPECT_EQ(stream->read(buffer, 10, &got), win::kSFalse);
    EXPECT_EQ(std::string(buffer, got), "hello");
    EXPECT_EQ(stream->read(buffer, 10, &got), win::kSFalse);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(stream->seek(0, win::kStreamSeekSet, &at), win::kStgEInvalidFunction);
    EXPECT_EQ(stream->seek(0, win::kStreamSeekEnd, &at), win::kSOk);
    EXPECT_EQ(at, 5u);
    EXPECT_EQ(stream->seek(-6, win::kStreamSeekCur, &at), win::kStgEInvalidFunction);
    EXPECT_EQ(stream->write(buffer, 1, &got), win::kStgEAccessDenied);
    stream.reset();
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(messages_of<ClipFilesCancel>(r.messages()).empty());  // released after its end

    // Global memory only: the whole file in one block.
    auto global = r.contents_at(1, win::kTymedHGlobal);
    ASSERT_EQ(object->get_data(&global, &m), win::kSOk);
    ASSERT_EQ(m.tymed, win::kTymedHGlobal);
    const auto bytes = r.block(m.hglobal);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hello");
}

// A program may copy a stream into its own, or clone it where it stands: the clone reads on from there
// under a reader of its own.
TEST(VirtualFiles, CopyToAndCloneGoOnFromTheCurrentPosition) {
    // A destination that keeps what it is written.
    class Sink final : public win::ComObject<Sink>, public win::Stream {
    public:
        COM_OBJECT_FORWARD_UNKNOWN
        void* interface_for(const win::Guid&) { return nullptr; }
        win::HResult read(void*, std::uint32_t, std::uint32_t*) override { return win::kENotImpl; }
        win::HResult write(const void* b, std::uint32_t n, std::uint32_t* w) override {
            bytes.append(static_cast<const char*>(b), n);
            if (w) *w = n;
            return win::kSOk;
        }
        win::HResult seek(std::int64_t, std::uint32_t, std::uint64_t*) override { return win::kENotImpl; }
        win::HResult set_size(std::uint64_t) override { return win::kENotImpl; }
        win::HResult copy_to(win::Stream*, std::uint64_t, std::uint64_t*, std::uint64_t*) override { return win::kENotImpl; }
        win::HResult commit(std::uint32_t) override { return win::kSOk; }
        win::HResult revert() override { return win::kENotImpl; }
        win::HResult lock_region(std::uint64_t, std::uint64_t, std::uint32_t) override { return win::kENotImpl; }
        win::HResult unlock_region(std::uint64_t, std::uint64_t, std::uint32_t) override { return win::kENotImpl; }
        win::HResult stat(win::StatStg*, std::uint32_t) override { return win::kENotImpl; }
        win::HResult clone(win::Stream**) override { return win::kENotImpl; }
        std::string bytes;

    private:
        friend class win::ComObject<Sink>;
        ~Sink() override = default;
    };
    ObjectRig r;
    r.content = std::string(200'000, 'q') + "tail";
    r.start();
    auto object = r.object({vfile(2, "big", r.content.size())}, false);
    win::StgMedium m;
    auto f = r.contents_at(0);
    ASSERT_EQ(object->get_data(&f, &m), win::kSOk);
    auto stream = win::ComPtr<win::Stream>::adopt(m.stream);
    char head[10];
    std::uint32_t got = 0;
    ASSERT_EQ(stream->read(head, 10, &got), win::kSOk);
    win::ComPtr<win::Stream> clone;
    ASSERT_EQ(stream->clone(clone.put()), win::kSOk);
    std::uint64_t at = 0;
    EXPECT_EQ(clone->seek(0, win::kStreamSeekCur, &at), win::kSOk);
    EXPECT_EQ(at, 10u);
    auto* sink = new Sink;
    auto sink_ptr = win::ComPtr<win::Stream>::adopt(sink);
    std::uint64_t read = 0, written = 0;
    ASSERT_EQ(clone->copy_to(sink, 1'000'000, &read, &written), win::kSOk);
    EXPECT_EQ(read, r.content.size() - 10);
    EXPECT_EQ(written, read);
    EXPECT_EQ(sink->bytes, r.content.substr(10));
    EXPECT_EQ(clone->copy_to(nullptr, 1, &read, &written), win::kStgEInvalidFunction);
    // The two readers asked for their ranges under target ids of their own.
    const auto requests = messages_of<ClipFilesRequestRange>(r.messages());
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].target_id, requests[1].target_id);
    EXPECT_EQ(requests[1].offset, 10u);
}

// A cut is reported to the peer once, when every file was read to its end and the program reported
// a move, whichever comes last; a copy never is.
TEST(VirtualFiles, ACutIsReportedOnceWhenStoredAsAMove) {
    for (const bool performed_first : {false, true}) {
        ObjectRig r;
        r.contents = {{2, "one"}, {3, "two"}, {4, "three"}};
        r.start();
        auto object = r.object({vfile(2, "x", 3), vfile(3, "y", 3), vfile(4, "z", 5)}, true);
        auto preferred = r.whole(r.formats.preferred);
        win::StgMedium m;
        ASSERT_EQ(object->get_data(&preferred, &m), win::kSOk);
        EXPECT_EQ(win::load_u32le(r.block(m.hglobal).data()), win::kDropEffectMove);
        if (performed_first) r.set_performed(*object, win::kDropEffectMove);
        for (std::int32_t i = 0; i < 3; ++i) {
            auto f = r.contents_at(i);
            ASSERT_EQ(object->get_data(&f, &m), win::kSOk);
            auto stream = win::ComPtr<win::Stream>::adopt(m.stream);
            char buffer[8];
            std::uint32_t got = 0;
            while (stream->read(buffer, sizeof buffer, &got) == win::kSOk) {}
            std::this_thread::sleep_for(20ms);
            EXPECT_TRUE(messages_of<ClipFilesMoved>(r.messages()).empty() || (performed_first && i == 2)) << i;
        }
        if (!performed_first) {
            r.set_performed(*object, win::kDropEffectCopy);
            std::this_thread::sleep_for(20ms);
            EXPECT_TRUE(messages_of<ClipFilesMoved>(r.messages()).empty());
            r.set_performed(*object, win::kDropEffectMove);
        }
        r.set_performed(*object, win::kDropEffectMove);
        std::this_thread::sleep_for(30ms);
        const auto moved = messages_of<ClipFilesMoved>(r.messages());
        ASSERT_EQ(moved.size(), 1u) << performed_first;
        EXPECT_EQ(moved[0].batch_id, 5u);
    }
    // A copy batch, read and reported as a move, never sends the notice.
    ObjectRig r;
    r.content = "abc";
    r.start();
    auto object = r.object({vfile(2, "x", 3)}, false);
    win::StgMedium m;
    auto global = r.contents_at(0, win::kTymedHGlobal);
    ASSERT_EQ(object->get_data(&global, &m), win::kSOk);
    r.block(m.hglobal);
    r.set_performed(*object, win::kDropEffectMove);
    std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(messages_of<ClipFilesMoved>(r.messages()).empty());
}

// ---- the file manager's paste ----

TEST(FilePaste, OnlyPlainWindowsNamesAreMade) {
    struct Case {
        std::u16string name;
        bool plain;
    };
    const Case cases[] = {
        {u"report.pdf", true}, {u"", false},      {u".", false},        {u"..", false},     {u"C:", false},
        {u"a.", false},        {u"a ", false},    {u"nul", false},      {u"Com3.txt", false}, {u"a\u0001b", false},
        {u"a<b", false},       {u"a|b", false},   {u"a?b", false},      {u"a*b", false},    {u"a\"b", false},
        {u"a/b", false},       {u".hidden", true}, {u"\u00e9t\u00e9", true},
    };
    for (const auto& c : cases) EXPECT_EQ(sim::plain_windows_name(c.name), c.plain) << win::to_utf8(c.name);
}

struct PasteRig : ObjectRig {
    test::TempDir target;
    void place(std::vector<platform::VirtualFile> files, bool cut) {
        ASSERT_FALSE(win::failed(clip.ole_initialize()));
        auto o = object(std::move(files), cut);
        ASSERT_EQ(clip.ole_set_clipboard(o.get()), win::kSOk);
    }
    std::size_t moved() {
        std::this_thread::sleep_for(30ms);
        return messages_of<ClipFilesMoved>(messages()).size();
    }
};

TEST(FilePaste, StoresTheTreeAndReportsTheMoveOnlyWhenAllIsStored) {
    {
        PasteRig r;
        r.contents = {{2, "inner"}, {3, ""}, {4, "top"}};
        r.start();
        r.place({vdir(1, "a"), vfile(2, "a/b.txt", 5), vfile(3, "a/empty", 0), vfile(4, "c.txt", 3)}, true);
        auto report = sim::paste_files_into(r.clip, r.target.path());
        ASSERT_TRUE(report) << report.error().text;
        EXPECT_EQ(report->stored, (std::vector<std::string>{"a", "a/b.txt", "a/empty", "c.txt"}));
        EXPECT_TRUE(report->errors.empty());
        EXPECT_EQ(report->performed_effect, win::kDropEffectMove);
        EXPECT_EQ(read_all(r.target / "a/b.txt"), "inner");
        EXPECT_EQ(read_all(r.target / "c.txt"), "top");
        EXPECT_TRUE(fs::is_regular_file(r.target / "a/empty"));
        EXPECT_EQ(r.moved(), 1u);
    }
    struct Case {
        const char* what;
        sim::FilePasteOptions options;
        bool occupied;  // c.txt already in the folder
        bool planted;   // a link named "a" in the folder, pointing outside
    };
    const Case cases[] = {
        {"name taken", {}, true, false},
        {"read only", {.release_after = std::nullopt, .read_only = true, .global_memory = false}, false, false},
        {"released", {.release_after = 2, .read_only = false, .global_memory = false}, false, false},
        {"planted link", {}, false, true},
    };
    for (const auto& c : cases) {
        PasteRig r;
        r.contents = {{2, "inner"}, {4, "top"}};
        r.start();
        r.place({vdir(1, "a"), vfile(2, "a/b.txt", 5), vfile(4, "c.txt", 3)}, true);
        test::TempDir outside;
        if (c.occupied) test::write_text_file(r.target / "c.txt", "mine");
        if (c.planted) fs::create_directory_symlink(outside.path(), r.target / "a");
        auto report = sim::paste_files_into(r.clip, r.target.path(), c.options);
        ASSERT_TRUE(report) << c.what;
        EXPECT_EQ(report->performed_effect, 0u) << c.what;
        EXPECT_EQ(r.moved(), 0u) << c.what;
        EXPECT_TRUE(fs::is_empty(outside.path())) << c.what;
        if (c.occupied) {
            EXPECT_EQ(read_all(r.target / "c.txt"), "mine");
        }
        if (c.options.read_only) {
            EXPECT_TRUE(fs::is_empty(r.target.path())) << c.what;
        }
        if (c.options.release_after) {
            EXPECT_EQ(messages_of<ClipFilesCancel>(r.messages()).size(), 2u) << c.what;
            EXPECT_EQ(report->errors.size(), 2u) << c.what;
        }
        for (const auto& e : fs::recursive_directory_iterator(r.target.path())) {
            EXPECT_FALSE(e.path().filename().string().starts_with(".korvane-paste-")) << c.what;
        }
    }
}

}  // namespace
}  // namespace korvane::clipboard
