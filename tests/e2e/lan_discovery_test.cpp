// Three real cores on simulated machines (network namespaces of the harness on one private bridge):
// two with the share "home" find each other by discovery alone, the one with the share "work" stays
// apart, and a password change on one side separates the two.
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "core_files.hpp"
#include "process/process.hpp"
#include "test_env.hpp"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kHarness = fs::path(KORVANE_SOURCE_DIR) / "scripts" / "netns-harness";
const fs::path kCore = fs::path(KORVANE_BINARY_DIR) / "bin" / "korvane-core";

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class Harness {
public:
    Harness() = default;
    ~Harness() { (void)run({"down"}); }

    Status run(std::vector<std::string> args) {
        process::Command c;
        c.program = kHarness.string();
        c.args = std::move(args);
        c.env = {{"KORVANE_HARNESS_DIR", dir_.path().string()},
                 {"KORVANE_CORE", kCore.string()},
                 {"KORVANE_LOG", "info,korvane::discovery=debug"}};
        c.timeout = 60s;
        auto out = process::run(c);
        if (!out) return fail(out.error());
        if (!out->status.success()) return fail(out->stderr_bytes);
        return {};
    }

    fs::path home(int i) const { return dir_.path() / ("m" + std::to_string(i)); }
    std::string log(int i) const {
        std::ifstream in(home(i) / "core.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Runs `f` with the environment pointing at machine i's data folder, as its GUI would see it.
    template <class F>
    auto as_machine(int i, F&& f) {
        test::EnvGuard env;
        env.set("XDG_CONFIG_HOME", (home(i) / "config").string());
        return f();
    }

private:
    test::TempDir dir_;
};

// Polls real processes (20 ms steps) until `cond` holds or `limit` passes.
bool within(std::chrono::milliseconds limit, const std::function<bool()>& cond) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

const std::string kAuthenticated = "authenticated via";

TEST(LanDiscoveryEndToEnd, CoresOfOneShareConnectWithoutManualConnectAndAPasswordChangeSeparatesThem) {
    if (::geteuid() != 0) GTEST_SKIP() << "the namespace harness needs root";
    Harness h;
    ASSERT_TRUE(h.run({"create", "3"}));
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(h.run({"start", std::to_string(i)}));
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(within(10s, [&] { return h.as_machine(i, [] { return test::read_status().has_value(); }); }))
            << "machine " << i << " wrote no status:\n" << h.log(i);
    }

    const std::pair<const char*, const char*> shares[] = {{"home", "pw"}, {"home", "pw"}, {"work", "pw"}};
    for (int i = 1; i <= 3; ++i) {
        h.as_machine(i, [&] {
            return test::write_command(core_ipc::UpdateSettings{shares[i - 1].first, shares[i - 1].second});
        });
    }
    ASSERT_TRUE(within(15s, [&] { return h.log(1).find(kAuthenticated) != std::string::npos &&
                                          h.log(2).find(kAuthenticated) != std::string::npos; }))
        << h.log(1) << "\n---\n" << h.log(2);
    // Whichever heard the other first dialled it.
    EXPECT_TRUE(h.log(1).find("Discovered peer") != std::string::npos ||
                h.log(2).find("Discovered peer") != std::string::npos);

    // A password change on machine 1: its old connections end, and the two no longer hear or accept
    // each other.
    h.as_machine(1, [] { return test::write_command(core_ipc::UpdateSettings{"home", "changed"}); });
    EXPECT_TRUE(within(5s, [&] { return h.log(1).find("[core:ipc] settings updated") != std::string::npos &&
                                        occurrences(h.log(1), "[core] LAN discovery configured") == 2; }));
    std::this_thread::sleep_for(1s);  // the old sessions notice the change and end
    const auto connected_1 = occurrences(h.log(1), kAuthenticated);
    const auto connected_2 = occurrences(h.log(2), kAuthenticated);
    // Longer than a redial pass and two announcements: nothing connects again.
    std::this_thread::sleep_for(6s);
    EXPECT_EQ(occurrences(h.log(1), kAuthenticated), connected_1) << h.log(1);
    EXPECT_EQ(occurrences(h.log(2), kAuthenticated), connected_2) << h.log(2);

    const auto work = h.log(3);
    EXPECT_EQ(work.find(kAuthenticated), std::string::npos) << work;
    EXPECT_NE(work.find("[core] LAN discovery configured"), std::string::npos) << work;
    EXPECT_NE(work.find("Announced on LAN: group=work"), std::string::npos) << work;
}

}  // namespace
}  // namespace korvane
