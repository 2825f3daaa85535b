// The simulated machine's control channel: the line format, the verb table and the socket server.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "sim/control/client.hpp"
#include "sim/control/line_io.hpp"
#include "sim/control/protocol.hpp"
#include "sim/control/server.hpp"
#include "sim/control/verbs.hpp"
#include "test_env.hpp"

namespace korvane::sim {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(SimControlLine, EveryByteStringSurvivesEscaping) {
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    const std::string escaped = escape_token(all);
    for (char c : escaped) {
        const auto u = static_cast<unsigned char>(c);
        EXPECT_TRUE(u > 0x20 && u != 0x7f) << "byte " << int(u) << " stands raw";
    }
    EXPECT_EQ(unescape_token(escaped), all);
    EXPECT_EQ(escape_token("a b%c\n"), "a%20b%25c%0A");
    EXPECT_EQ(unescape_token("%e2%82%ac"), "\xe2\x82\xac") << "lower-case hex is read too";

    for (const char* bad : {"%", "%4", "%G0", "a%%", "tab\there", "cr\r", "del\x7f"}) {
        EXPECT_FALSE(unescape_token(bad)) << bad;
    }
}

TEST(SimControlLine, RequestsAndRepliesRoundTrip) {
    const ControlRequest request{"copy", {"two words", "", "100%"}};
    const auto line = format_control_request(request);
    EXPECT_EQ(line, "copy two%20words  100%25");
    auto parsed = parse_control_request(line);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->verb, request.verb);
    EXPECT_EQ(parsed->args, request.args);

    const ControlReply replies[] = {{std::nullopt, {}}, {std::nullopt, {"1920x1080", ""}}, {"no such thing here", {}}};
    for (const auto& reply : replies) EXPECT_EQ(parse_control_reply(format_control_reply(reply)), reply);
    EXPECT_EQ(format_control_reply({std::nullopt, {"96"}}), "ok 96");
    EXPECT_EQ(format_control_reply({"bad verb", {}}), "error bad%20verb");
    for (const char* bad : {"", "okay", "error", "error two words", "ok %zz"}) EXPECT_FALSE(parse_control_reply(bad)) << bad;
}

TEST(SimControlVerbs, RequestsAreAnsweredFromTheMachineAndFaultsAreNamed) {
    Machine machine({.display = {.screen = {1536, 864}, .dpi = 120}});
    struct Case {
        const char* line;
        ControlReply want;
    };
    const Case cases[] = {
        {"screen", {std::nullopt, {"1536x864"}}},
        {"dpi", {std::nullopt, {"120"}}},
        {"display-power", {std::nullopt, {"power=on", "opens=0", "queries=0"}}},
        {"display-power failing", {std::nullopt, {"power=failing", "opens=0", "queries=0"}}},
        {"display-power dim", {"the display power is on, off or failing", {}}},
        {"", {"empty request", {}}},
        {"scren", {"unknown verb \"scren\"", {}}},
        {"SCREEN", {"unknown verb \"SCREEN\"", {}}},
        {"screen 1", {"\"screen\" takes no arguments, not 1", {}}},
        {"dpi ", {"\"dpi\" takes no arguments, not 1", {}}},
        {" screen", {"malformed request: no verb before the first space", {}}},
        {"screen\r", {"malformed request: token 0: unescaped byte 0x0D at byte 6", {}}},
        {"dpi %4", {"malformed request: token 1: '%' at byte 0 is not followed by two hex digits", {}}},
    };
    for (const auto& c : cases) EXPECT_EQ(answer_control_request(machine, c.line), c.want) << c.line;
}

TEST(SimControlVerbs, EachVerbIsListedOnceWithItsSummary) {
    std::set<std::string_view> names;
    for (const auto& verb : control_verbs()) {
        EXPECT_TRUE(names.insert(verb.name).second) << verb.name << " twice: the second row would never run";
        EXPECT_FALSE(verb.summary.empty()) << verb.name;
        EXPECT_LE(verb.min_args, verb.max_args) << verb.name;
        EXPECT_NE(verb.run, nullptr) << verb.name;
    }
    EXPECT_TRUE(names.contains("screen"));
    EXPECT_TRUE(names.contains("dpi"));
}

TEST(SimControlVerbs, TextIsCopiedAndPastedThroughTheClipboard) {
    test::TempDir dir;
    Machine machine;
    EXPECT_EQ(answer_control_request(machine, "paste-text"), (ControlReply{"the clipboard holds no text", {}}));
    EXPECT_EQ(answer_control_request(machine, "copy-text two%20words"), (ControlReply{std::nullopt, {}}));
    EXPECT_EQ(answer_control_request(machine, "paste-text"), (ControlReply{std::nullopt, {"two words"}}));
    const std::string big(300'000, 'b');
    std::ofstream(dir / "in.txt", std::ios::binary) << big;
    const auto in = escape_token((dir / "in.txt").string());
    const auto out = escape_token((dir / "out.txt").string());
    EXPECT_EQ(answer_control_request(machine, "copy-text-file " + in), (ControlReply{std::nullopt, {}}));
    EXPECT_EQ(answer_control_request(machine, "paste-text-file " + out), (ControlReply{std::nullopt, {"300000"}}));
    std::ifstream got(dir / "out.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(got), {}), big);
    const auto state = answer_control_request(machine, "clipboard-state");
    ASSERT_FALSE(state.error);
    EXPECT_EQ(state.values.at(1), "formats=13");
    EXPECT_EQ(state.values.at(3), "open=false");
}

struct SimControlServer : ::testing::Test {
    test::TempDir dir;
    Machine machine{{.display = {.screen = {2560, 1440}, .dpi = 144}}};
    fs::path socket = dir / "data" / "sim-control.sock";

    std::unique_ptr<ControlServer> start() {
        auto server = ControlServer::start(machine, socket);
        EXPECT_TRUE(server) << server.error().text;
        return server ? std::move(*server) : nullptr;
    }
    // A raw client connection, for exchanges the client functions never make.
    int connect_raw() {
        auto addr = unix_address(socket);
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr), 0);
        return fd;
    }
};

TEST_F(SimControlServer, OneRequestOneReplyOnAPrivateSocket) {
    auto server = start();
    ASSERT_TRUE(server);
    struct stat st{};
    ASSERT_EQ(::lstat(socket.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_EQ(control_request(socket, {"screen", {}}), (ControlReply{std::nullopt, {"2560x1440"}}));
    auto bad = control_request(socket, {"paste", {"x"}});
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->error, "unknown verb \"paste\"");
    EXPECT_EQ(control_request_line(socket, "dpi"), (ControlReply{std::nullopt, {"144"}})) << "the next request works";

    server->stop();
    EXPECT_FALSE(fs::exists(socket)) << "the socket goes with the server";
    EXPECT_FALSE(control_request(socket, {"screen", {}}));
}

TEST_F(SimControlServer, AnOverLongRequestGetsAnErrorReply) {
    auto server = start();
    ASSERT_TRUE(server);
    std::string line = "screen " + std::string(kMaxControlLine, 'a');
    auto reply = control_request_line(socket, line);
    ASSERT_TRUE(reply) << reply.error().text;
    EXPECT_EQ(reply->error, fmt::format("request longer than {} bytes", kMaxControlLine));
    EXPECT_EQ(control_request_line(socket, "screen")->values, std::vector<std::string>{"2560x1440"});
}

TEST_F(SimControlServer, AStaleSocketIsReplacedAndOtherFilesAreLeftAlone) {
    { auto first = start(); }
    // A core that was killed leaves its socket behind.
    auto addr = unix_address(socket);
    int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr), 0);
    ::close(stale);
    ASSERT_TRUE(fs::exists(socket));
    auto server = start();
    ASSERT_TRUE(server);
    EXPECT_TRUE(control_request(socket, {"dpi", {}}));
    server.reset();

    std::ofstream(socket) << "not a socket";
    auto refused = ControlServer::start(machine, socket);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().text.find("exists and is not a socket"), std::string::npos) << refused.error().text;
    EXPECT_TRUE(fs::is_regular_file(socket));
}

TEST_F(SimControlServer, AStalledClientDoesNotHoldTheStop) {
    auto server = start();
    ASSERT_TRUE(server);
    int fd = connect_raw();
    ASSERT_EQ(::send(fd, "scr", 3, 0), 3);  // and never the rest
    server->stop();
    ::close(fd);
}

TEST_F(SimControlServer, APathThatDoesNotFitIsAnError) {
    auto deep = dir / std::string(120, 'd') / "sim-control.sock";
    auto server = ControlServer::start(machine, deep);
    ASSERT_FALSE(server);
    EXPECT_NE(server.error().text.find("does not fit"), std::string::npos) << server.error().text;
}

}  // namespace
}  // namespace korvane::sim

namespace korvane::sim {
namespace {

TEST(SimControlVerbs, WindowsTheForegroundAndInputMethodsAreDrivenAndShown) {
    Machine machine;
    auto ask = [&](std::string_view line) { return answer_control_request(machine, line); };
    const auto opened = ask("open-window Editor");
    ASSERT_FALSE(opened.error);
    const std::string hwnd = opened.values.at(0);
    EXPECT_EQ(ask("focus").values, (std::vector<std::string>{"foreground=" + hwnd, "active=" + hwnd, "focus=" + hwnd}));
    const auto shown = ask("window " + hwnd);
    ASSERT_FALSE(shown.error);
    EXPECT_TRUE(shown.values.at(0).starts_with("hwnd=" + hwnd + " title=Editor visible=true")) << shown.values.at(0);
    EXPECT_EQ(ask("windows SimApplication").values, shown.values);
    const auto ime = shown.values.at(0).substr(shown.values.at(0).find("ime=") + 4);
    EXPECT_EQ(ask("ime-cancels " + ime).values, std::vector<std::string>{"0"});

    EXPECT_EQ(ask("terminated").values, std::vector<std::string>{"none"});
    EXPECT_FALSE(ask("input-desktop Winlogon").error);
    EXPECT_FALSE(ask("deny-input-desktop 5").error);
    EXPECT_EQ(ask("stall-thread NoSuchClass on").error, "no window of class NoSuchClass");
    EXPECT_EQ(ask("window 12").error, "a handle is 0x and hexadecimal digits, not \"12\"");
    EXPECT_FALSE(ask("close-window " + hwnd).error);
    EXPECT_EQ(ask("close-window " + hwnd).error, "no window " + hwnd);
    EXPECT_EQ(ask("focus").values, (std::vector<std::string>{"foreground=0x0", "active=0x0", "focus=0x0"}));
}

}  // namespace
}  // namespace korvane::sim
