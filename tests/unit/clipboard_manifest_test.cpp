// The manifest of copied files: names, order, ids and what the walk leaves out.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "clipboard/manifest.hpp"
#include "test_env.hpp"

namespace korvane::clipboard {
namespace {

namespace fs = std::filesystem;
using protocol::ClipFileEntry;
using protocol::ClipFileKind;

void write(const fs::path& p, std::string_view bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

std::vector<std::string> paths_of(const FileManifest& m) {
    std::vector<std::string> out;
    for (const auto& e : m.entries) out.push_back(e.relative_path);
    return out;
}

TEST(FileNames, SanitizeReplacesTrimsAndDropsTrailingDots) {
    const std::pair<std::string, std::string> cases[] = {
        {"a:b?.txt ", "a_b_.txt"},
        {" ...", "clipboard-file"},
        {"", "clipboard-file"},
        {"x\"*/<>\\|y", "x_______y"},
        {std::string("nul\0byte", 8), "nul_byte"},
        {"\u3000wide blank\u00a0", "wide blank"},
        {"tab\tinside", "tab\tinside"},  // control characters stay
        {"name. .", "name. "},           // dots go after the trim, the blank before them stays
        {"..", "clipboard-file"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(sanitize_file_name(in), out) << in;
}

TEST(FileNames, UniqueSiblingNamesCountBeforeTheExtension) {
    struct Case {
        std::string name;
        std::set<std::string> used;
        std::string expected;
    };
    const Case cases[] = {
        {"a.txt", {}, "a.txt"},
        {"a.txt", {"a.txt"}, "a (1).txt"},
        {"a.txt", {"a.txt", "a (1).txt"}, "a (2).txt"},
        {".bashrc", {".bashrc"}, ".bashrc (1)"},
        {"README", {"README"}, "README (1)"},
        {"a.tar.gz", {"a.tar.gz"}, "a.tar (1).gz"},
        {".config.json", {".config.json"}, ".config (1).json"},
    };
    for (const auto& c : cases) EXPECT_EQ(unique_sibling_name(c.name, c.used), c.expected) << c.name;

    std::set<std::string> all{"x"};
    for (int n = 1; n <= 9999; ++n) all.insert("x (" + std::to_string(n) + ")");
    const std::string last_resort = unique_sibling_name("x", all);
    EXPECT_TRUE(last_resort.starts_with("x-")) << last_resort;
    EXPECT_GT(last_resort.size(), 2u);
}

TEST(FileNames, FinalComponents) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"/", std::nullopt},
        {"", std::nullopt},
        {"/home/u/..", std::nullopt},
        {"/home/u/docs", "docs"},
        {"/home/u/docs/", "docs"},
        {"/home/u/docs/.", "docs"},
        {"/tmp/bad\xff", "bad\xEF\xBF\xBD"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(final_component_text(path), name) << path;
}

TEST(FileIds, AreTheHashesOfThePathsAndRecords) {
    // Values computed apart from this code, over the bytes the ids are defined on.
    EXPECT_EQ(directory_source_id("docs"), 0x2eee9e547c93733cULL);
    const SourceFile gone{.source_path = "/nonexistent/a.txt", .name = "a.txt", .relative_path = "docs/a.txt",
                          .id = 0, .size = 5, .modified = std::nullopt};
    EXPECT_EQ(file_source_id(3, gone), 0xde52ddf83bbc8f5eULL);
    EXPECT_EQ(parent_relative_path("a/b/c"), "a/b");
    EXPECT_EQ(parent_relative_path("a"), std::nullopt);
}

// docs holds x and deeper folders; two a.txt from different folders; things no sender can read.
struct CopiedTree {
    test::TempDir dir;
    std::vector<fs::path> copied;
    CopiedTree() {
        write(dir / "docs/x", "xx");
        write(dir / "docs/sub/deep/leaf.bin", "leaf");
        write(dir / "docs/empty", "");
        write(dir / "one/a.txt", "first");
        write(dir / "two/a.txt", "second!");
        EXPECT_EQ(::mkfifo((dir / "docs/fifo").c_str(), 0600), 0);
        fs::create_directory_symlink(dir / "one", dir / "docs/link-to-folder");
        fs::create_directory_symlink(dir / "two", dir / "top-link");
        copied = {dir / "docs", dir / "one/a.txt", dir / "two/a.txt", dir / "top-link"};
    }
};

TEST(FileManifest, ATreeInPathOrderWithUniqueNamesIdsAndParents) {
    CopiedTree tree;
    auto m = build_manifest(tree.copied);
    ASSERT_TRUE(m) << m.error().text;
    EXPECT_EQ(paths_of(*m), (std::vector<std::string>{"a (1).txt", "a.txt", "docs", "docs/empty", "docs/sub",
                                                      "docs/sub/deep", "docs/sub/deep/leaf.bin", "docs/x"}));
    ASSERT_EQ(m->files.size(), 5u);
    std::map<std::string, const ClipFileEntry*> by_path;
    for (const auto& e : m->entries) by_path[e.relative_path] = &e;
    for (std::size_t i = 0; i < m->files.size(); ++i) {
        const SourceFile& f = m->files[i];
        const ClipFileEntry& e = *by_path.at(f.relative_path);
        EXPECT_EQ(e.id, f.id);
        EXPECT_EQ(f.id, file_source_id(i, f));
        EXPECT_EQ(e.kind, ClipFileKind::File);
        EXPECT_EQ(e.size, f.size);
        EXPECT_EQ(e.name, f.name);
        EXPECT_EQ(e.checksum, 0u);
        EXPECT_TRUE(f.modified.has_value());
    }
    EXPECT_EQ(by_path.at("a.txt")->size, 5u);
    EXPECT_EQ(m->files[0].source_path, tree.dir / "two/a.txt");  // "a (1).txt" sorts first
    EXPECT_EQ(by_path.at("a (1).txt")->size, 7u);
    EXPECT_EQ(by_path.at("docs/empty")->size, 0u);

    const ClipFileEntry& docs = *by_path.at("docs");
    EXPECT_EQ(docs.kind, ClipFileKind::Directory);
    EXPECT_EQ(docs.id, directory_source_id("docs"));
    EXPECT_EQ(docs.parent_id, std::nullopt);
    EXPECT_EQ(by_path.at("a.txt")->parent_id, std::nullopt);
    EXPECT_EQ(by_path.at("docs/x")->parent_id, directory_source_id("docs"));
    EXPECT_EQ(by_path.at("docs/x")->name, "x");
    EXPECT_EQ(by_path.at("docs/sub/deep")->parent_id, directory_source_id("docs/sub"));
    EXPECT_EQ(by_path.at("docs/sub/deep/leaf.bin")->parent_id, directory_source_id("docs/sub/deep"));
}

TEST(FileManifest, EntriesSortByBytesSoABlankComesBeforeASlash) {
    test::TempDir dir;
    write(dir / "a/b", "1");
    write(dir / "a b", "2");
    const std::vector<fs::path> copied{dir / "a b", dir / "a"};
    auto m = build_manifest(copied);
    ASSERT_TRUE(m);
    EXPECT_EQ(paths_of(*m), (std::vector<std::string>{"a", "a b", "a/b"}));
}

TEST(FileManifest, NamesAreSanitizedAndMadeUniqueAmongSiblings) {
    test::TempDir dir;
    write(dir / "d/q?.txt", "1");
    write(dir / "d/q_.txt", "2");
    write(dir / "d/.bashrc", "3");
    write(dir / "e/.bashrc", "4");
    const std::vector<fs::path> copied{dir / "d", dir / "d/.bashrc", dir / "e/.bashrc"};
    auto m = build_manifest(copied);
    ASSERT_TRUE(m);
    // A folder's children are named in the byte order of their own names ('?' before '_'), so
    // "q?.txt" takes the sanitized name and "q_.txt" gets the count.
    EXPECT_EQ(paths_of(*m),
              (std::vector<std::string>{".bashrc", ".bashrc (1)", "d", "d/.bashrc", "d/q_ (1).txt", "d/q_.txt"}));
    EXPECT_EQ(m->files.back().source_path, dir / "d/q?.txt");
    EXPECT_EQ(m->files[1].source_path, dir / "e/.bashrc");
}

TEST(FileManifest, RootsLinksAndSpecialFilesYieldNothing) {
    test::TempDir dir;
    fs::create_directory_symlink(dir.path(), dir / "link");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const std::vector<fs::path> copied{"/", dir / "link", dir / "fifo"};
    auto m = build_manifest(copied);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->entries.empty());
    EXPECT_TRUE(m->files.empty());
}

TEST(FileManifest, AMissingPathFailsTheBuildWithTheSystemsText) {
    test::TempDir dir;
    write(dir / "there", "1");
    const std::vector<fs::path> copied{dir / "there", dir / "gone"};
    auto m = build_manifest(copied);
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().text, "No such file or directory (os error 2)");
}

TEST(FileManifest, AnUnreadableFolderFailsTheBuild) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    test::TempDir dir;
    write(dir / "locked/x", "1");
    fs::permissions(dir / "locked", fs::perms::none);
    const std::vector<fs::path> copied{dir / "locked"};
    auto m = build_manifest(copied);
    fs::permissions(dir / "locked", fs::perms::owner_all);
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().text, "Permission denied (os error 13)");
}

TEST(FileManifest, FiftyThousandEntriesAtMost) {
    test::TempDir dir;
    write(dir / "d/f", "1");
    write(dir / "g", "2");
    ManifestBuild build;
    build.entries.resize(kMaxManifestEntries - 2);
    ASSERT_TRUE(build_file_manifest(dir / "d", "d", build));  // the folder and its file: exactly the limit
    EXPECT_EQ(build.entries.size(), kMaxManifestEntries);
    auto more = build_file_manifest(dir / "g", "g", build);
    ASSERT_FALSE(more);
    EXPECT_EQ(more.error().text, "clipboard manifest entry limit exceeded");
}

}  // namespace
}  // namespace korvane::clipboard
