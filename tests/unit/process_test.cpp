#include "process/process.hpp"
#include "util/text.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stop_token>
#include <thread>

#include "simulated_machines.hpp"
#include "test_env.hpp"

namespace korvane::process {
namespace {

Command sh(std::string script) {
    Command c;
    c.program = "sh";
    c.args = {"-c", std::move(script)};
    return c;
}

TEST(ProcessRunner, ReportsExitCodes) {
    struct Case {
        const char* script;
        std::optional<int> code;
        int signal;
        const char* display;
    };
    const Case cases[] = {
        {"exit 0", 0, 0, "exit code: 0"},
        {"exit 1", 1, 0, "exit code: 1"},
        {"exit 5", 5, 0, "exit code: 5"},
        {"exit 255", 255, 0, "exit code: 255"},
        {"kill -9 $$", std::nullopt, 9, "signal: 9"},
    };
    for (const auto& c : cases) {
        auto out = run(sh(c.script));
        ASSERT_TRUE(out) << out.error().text;
        EXPECT_EQ(out->status.code, c.code) << c.script;
        EXPECT_EQ(out->status.signal, c.signal) << c.script;
        EXPECT_EQ(out->status.success(), c.code == 0) << c.script;
        EXPECT_EQ(out->status.display(), c.display) << c.script;
    }
}

TEST(ProcessRunner, CapturesBothStreamsInFull) {
    auto out = run(sh("printf 'to out'; printf 'to err' >&2"));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->stdout_bytes, "to out");
    EXPECT_EQ(out->stderr_bytes, "to err");

    // More than a pipe holds, on both streams at once: the reader must keep both drained.
    auto big = run(sh("head -c 300000 /dev/zero | tr '\\0' a; head -c 200000 /dev/zero | tr '\\0' b >&2"));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->stdout_bytes, std::string(300000, 'a'));
    EXPECT_EQ(big->stderr_bytes, std::string(200000, 'b'));
}

TEST(ProcessRunner, PassesArgumentsUntouchedWithoutAShell) {
    Command c;
    c.program = "printf";
    c.args = {"%s|", "a b", "$HOME", "\"q\"", "*", ";", ""};
    auto out = run(c);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->stdout_bytes, "a b|$HOME|\"q\"|*|;||");
}

TEST(ProcessRunner, ChildGetsEmptyInputAndExtraVariables) {
    auto c = sh("cat; printf '%s' \"$KORVANE_RUNNER_PROBE\"");
    c.env = {{"KORVANE_RUNNER_PROBE", "set for the child"}};
    auto out = run(c);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->stdout_bytes, "set for the child");
}

TEST(ProcessRunner, MissingToolIsAClearError) {
    auto out = run(hidden_command("korvane-no-such-tool"));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().text, "cannot start korvane-no-such-tool: program not found");
}

TEST(ProcessRunner, KillsAChildThatOutlivesItsTimeOut) {
    auto c = sh("sleep 30");
    c.timeout = std::chrono::milliseconds(50);
    auto out = run(c);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().text, "sh timed out after 50 ms and was killed");

    auto quick = sh("printf done");
    quick.timeout = std::chrono::seconds(30);
    auto ok = run(quick);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->stdout_bytes, "done");
}

TEST(ProcessRunner, KillsAChildWhenAStopIsRequested) {
    std::stop_source stop;
    auto c = sh("sleep 30");
    c.stop = stop.get_token();
    // From another thread, as a session that ends asks its checks to stop; it may come before the
    // child is waited for or while it is, and must end the run either way.
    std::jthread requester([&] { stop.request_stop(); });
    auto out = run(c);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().text, "sh was stopped");

    std::stop_source unused;
    auto quick = sh("printf done");
    quick.stop = unused.get_token();
    auto ok = run(quick);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->stdout_bytes, "done");
}

TEST(ProcessRunner, HiddenCommandsAskForNoWindow) {
    auto c = hidden_command("netsh");
    EXPECT_EQ(c.program, "netsh");
    EXPECT_EQ(c.creation_flags, 0x08000000u);
}

TEST(ProcessOutput, DecodesLenientlyAndTrims) {
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80", "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a\xFF" "b", "a" + r + "b"},
        {"cut \xE2\x82", "cut " + r},
        {"\xED\xA0\x80", r + r + r},   // a surrogate is three bad bytes
        {"\xC0\xAF", r + r},          // overlong
        {"\xF4\x90\x80\x80", r + r + r + r},
    };
    for (const auto& c : cases) EXPECT_EQ(lossy_utf8(c.in), c.out) << c.in;

    EXPECT_EQ(korvane::trim("  \r\n text \t\r\n"), "text");
    EXPECT_EQ(korvane::trim(" \n "), "");
    Output o{ExitStatus{1, 0}, "  out\r\n", "\n"};
    EXPECT_EQ(describe_exit(o), "status=exit code: 1, stdout=out, stderr=");
}

TEST(ProcessRunner, FindsItsOwnExecutable) {
    auto exe = current_exe_path();
    ASSERT_TRUE(exe);
    EXPECT_EQ(exe->filename(), "unit_process_test");
}

}  // namespace
}  // namespace korvane::process

namespace korvane::process {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The detached program reports, once it runs: its pid, its parent, its session and its standard input.
TEST(DetachedSpawn, RunsInASessionOfItsOwnAwayFromThisProcess) {
    test::TempDir dir;
    const fs::path report = dir / "report";
    Command c;
    c.program = "sh";
    c.args = {"-c",
              "pid=$$; set -- $(cut -d' ' -f4,6 /proc/$pid/stat); "
              "echo \"$pid $1 $2 $(readlink /proc/$pid/fd/0)\" > \"$0.tmp\"; mv \"$0.tmp\" \"$0\"; exec sleep 30",
              report.string()};
    ASSERT_TRUE(spawn_detached(c));
    ASSERT_TRUE(test::within(std::chrono::seconds(5), [&] { return fs::exists(report); }));
    std::istringstream fields(read_text(report));
    int pid = 0, parent = 0, session = 0;
    std::string input;
    fields >> pid >> parent >> session >> input;
    EXPECT_GT(pid, 0);
    EXPECT_NE(parent, ::getpid());
    EXPECT_NE(session, ::getsid(0));
    EXPECT_EQ(input, "/dev/null");
    ::kill(pid, SIGKILL);
}

TEST(DetachedSpawn, AProgramThatCannotRunIsAnError) {
    Command missing;
    missing.program = "korvane-no-such-tool";
    auto st = spawn_detached(missing);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text, "cannot start korvane-no-such-tool: program not found");

    test::TempDir dir;
    Command not_executable;
    not_executable.program = (dir / "plain-file").string();
    std::ofstream(not_executable.program) << "data";
    st = spawn_detached(not_executable);
    ASSERT_FALSE(st);
    EXPECT_TRUE(st.error().text.starts_with("cannot start " + not_executable.program + ": ")) << st.error().text;
}

}  // namespace
}  // namespace korvane::process
