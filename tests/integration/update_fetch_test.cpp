// Fetching update.json for real: curl.exe (a stand-in that answers as told, or hands over to this
// machine's curl) and the built-in client on libcurl, against HTTPS servers on 127.0.0.1 whose
// certificates come from a CA made for the test.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <stop_token>
#include <thread>

#include <fmt/format.h>

#include "stand_in_tools.hpp"
#include "test_env.hpp"
#include "updater/check.hpp"
#include "updater/fetch.hpp"
#include "web_server.hpp"

namespace korvane::updater {
namespace {

namespace fs = std::filesystem;

constexpr const char* kManifest = R"({"ver":"1.0.10","url":"https://example.invalid/r"})";

struct UpdateFetch : ::testing::Test {
    test::TempDir dir;
    test::EnvGuard env;
    test::StandInTools tools{env, dir.path()};
    std::optional<test::TestCertificates> certs = test::make_test_certificates(dir / "certs");
    test::WebServer primary{dir / "primary", certs};
    test::WebServer fallback{dir / "fallback", certs};
    test::LogRecorder log{logging::Level::Warn};

    FetchSettings settings() const {
        return FetchSettings{{primary.url("/update/update.json"), fallback.url("/update/update.json")}, certs->ca};
    }
    void curl_answers(int exit_code, const std::string& body, const std::string& err) {
        const auto file = dir / "curl-body";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << body;
        env.set("KORVANE_CURL_EXIT", std::to_string(exit_code));
        env.set("KORVANE_CURL_BODY_FILE", file.string());
        env.set("KORVANE_CURL_STDERR", err.empty() ? std::nullopt : std::optional<std::string>(err));
    }
    void SetUp() override {
        // A proxy from the environment must not carry requests for the loopback servers away.
        env.set("no_proxy", "127.0.0.1,localhost");
        env.set("NO_PROXY", "127.0.0.1,localhost");
        ASSERT_TRUE(certs);
        ASSERT_TRUE(primary.running() && fallback.running());
    }
};

TEST_F(UpdateFetch, CurlServesTheBodyOverHttpsWithTheGivenCa) {
    primary.put("update/update.json", kManifest);
    auto body = fetch_update_body(settings(), real_fetch_deps());
    ASSERT_TRUE(body) << body.error().text;
    EXPECT_EQ(*body, kManifest);
    const auto calls = tools.calls_of("curl.exe");
    ASSERT_EQ(calls.size(), 1u);
    const std::vector<std::string> expected{"curl.exe", "-L", "--silent", "--show-error", "--max-time", "12",
                                            "--proto", "=https", "--proto-redir", "=https",
                                            "--cacert", certs->ca.string(), primary.url("/update/update.json")};
    EXPECT_EQ(calls[0], expected);
    EXPECT_TRUE(fallback.requests().empty());
}

TEST_F(UpdateFetch, BuiltInClientTakesOverWhenCurlFails) {
    primary.put("update/update.json", kManifest);
    const struct {
        int exit_code;
        std::string body, err, curl_error;
    } cases[] = {
        {7, "", "curl: (7) Failed to connect", "curl: (7) Failed to connect"},
        {28, "", "", "curl.exe exited with exit code: 28"},
        {0, std::string("{\"ver\":\"\xff\"}"), "", "curl.exe returned non-UTF8 data: stream did not contain valid UTF-8"},
    };
    for (const auto& c : cases) {
        curl_answers(c.exit_code, c.body, c.err);
        auto body = fetch_update_body(settings(), real_fetch_deps());
        ASSERT_TRUE(body) << body.error().text;
        EXPECT_EQ(*body, kManifest);
        EXPECT_TRUE(log.contains("[update] system curl fetch failed; trying built-in HTTP fallback url=" +
                                 primary.url("/update/update.json") + " error=" + c.curl_error))
            << c.curl_error;
    }
    EXPECT_FALSE(log.contains("trying fallback update URL"));
}

TEST_F(UpdateFetch, AnErrorPageFromCurlEndsTheCheckWithoutTheFallback) {
    curl_answers(0, "<html><body>502 Bad Gateway</body></html>", "");
    fallback.put("update/update.json", kManifest);
    CheckDeps deps;
    deps.fetch_body = [this] { return fetch_update_body(settings(), real_fetch_deps()); };
    deps.now_ms = [] { return u128(1'700'000'000'000); };
    deps.state_path = dir / "update_state.bin";
    auto out = check_update(true, config::UiLanguage::English, deps);
    ASSERT_TRUE(std::holds_alternative<CheckFailed>(out));
    EXPECT_EQ(std::get<CheckFailed>(out).error.rfind("update JSON parse failed: ", 0), 0u);
    EXPECT_TRUE(primary.requests().empty());
    EXPECT_TRUE(fallback.requests().empty());
    EXPECT_EQ(tools.calls_of("curl.exe").size(), 1u);
}

TEST_F(UpdateFetch, BothLocationsFailingJoinTheirErrors) {
    curl_answers(6, "", "curl: (6) Could not resolve host");
    primary.put("update/update.json", "gone");
    primary.put("update/update.json.status", "503");
    auto body = fetch_update_body(settings(), real_fetch_deps());
    ASSERT_FALSE(body);
    const auto p = primary.url("/update/update.json");
    const auto f = fallback.url("/update/update.json");
    EXPECT_EQ(body.error().text,
              "all update URLs failed: " + p +
                  ": curl: (6) Could not resolve host; built-in HTTP fallback failed: update request failed: "
                  "HTTP status 503 for url (" + p + ") | " + f +
                  ": curl: (6) Could not resolve host; built-in HTTP fallback failed: update request failed: "
                  "HTTP status 404 for url (" + f + ")");
    EXPECT_TRUE(log.contains("[update] trying fallback update URL: " + f));
    EXPECT_TRUE(log.contains("[update] update URL failed url=" + p + " error=curl: (6)"));
}

TEST_F(UpdateFetch, CurlThatCannotStart) {
    env.set("PATH", "/nonexistent");
    primary.put("update/update.json", kManifest);
    auto body = fetch_update_body(settings(), real_fetch_deps());
    ASSERT_TRUE(body) << body.error().text;
    EXPECT_TRUE(log.contains("error=failed to start curl.exe: No such file or directory (os error 2)"));
}

TEST_F(UpdateFetch, AStoppedFetchEndsAtOnceWithoutItsFallbacks) {
    // The session ends while curl.exe runs: the runner kills it, and neither the built-in client nor
    // the fallback location is tried.
    std::stop_source stop;
    int client_calls = 0;
    FetchDeps deps{
        [&](const process::Command& cmd) -> Result<process::Output> {
            EXPECT_TRUE(cmd.stop.stop_possible());
            stop.request_stop();
            return fail("curl.exe was stopped");
        },
        [&](const std::string&, const HttpsOptions&) -> Result<std::string> {
            ++client_calls;
            return fail("unreachable");
        },
    };
    auto body = fetch_update_body(settings(), deps, stop.get_token());
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error().text, kFetchStoppedText);
    EXPECT_EQ(client_calls, 0);
    EXPECT_FALSE(log.contains("trying fallback update URL"));

    // The built-in client gives up a request that a server never answers, long before its 8 s.
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), len), 0);
    ASSERT_EQ(::listen(silent, 4), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    std::stop_source client_stop;
    HttpsOptions options;
    options.ca_file = certs->ca;
    options.stop = client_stop.get_token();
    std::jthread requester([&] { client_stop.request_stop(); });
    auto got = https_get(fmt::format("https://127.0.0.1:{}/update/update.json", ntohs(addr.sin_port)), options);
    ::close(silent);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text, kFetchStoppedText);
}

TEST_F(UpdateFetch, OnlyHttpsAndOnlyWithinLimits) {
    test::WebServer plain{dir / "plain", std::nullopt};
    plain.put("update/update.json", kManifest);
    primary.put("update/update.json", kManifest);
    // Each hop of a redirect chain must stay on HTTPS, for curl.exe and for the built-in client.
    primary.put("to-plain.redirect", plain.url("/update/update.json"));
    for (int i = 0; i < 6; ++i) primary.put("hop" + std::to_string(i) + ".redirect", primary.url("/hop" + std::to_string(i + 1)));
    primary.put("hop6", kManifest);
    primary.put("to-https.redirect", primary.url("/update/update.json"));
    primary.put("big", std::string((1u << 20) + 1, 'x'));
    primary.put("fits", std::string(1u << 20, 'x'));

    HttpsOptions with_ca;
    with_ca.ca_file = certs->ca;
    const struct {
        std::string url;
        bool curl_ok;
        bool builtin_ok;
        std::optional<HttpsOptions> options;
    } cases[] = {
        {plain.url("/update/update.json"), false, false, with_ca},
        {primary.url("/to-plain"), false, false, with_ca},
        {primary.url("/to-https"), true, true, with_ca},
        {primary.url("/hop1"), true, true, with_ca},  // five redirects
        {primary.url("/hop0"), true, false, with_ca},  // six
        {primary.url("/fits"), true, true, with_ca},
        {primary.url("/big"), true, false, with_ca},
        {primary.url("/update/update.json"), false, false, HttpsOptions{}},  // not signed by a trusted CA
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto ca = c.options->ca_file;
        auto curl = fetch_with_system_curl(c.url, ca, [](const process::Command& cmd) { return process::run(cmd); });
        EXPECT_EQ(curl.has_value(), c.curl_ok) << (curl ? "" : curl.error().text);
        auto builtin = https_get(c.url, *c.options);
        EXPECT_EQ(builtin.has_value(), c.builtin_ok) << (builtin ? "" : builtin.error().text);
        if (!builtin && c.url.ends_with("/big")) {
            EXPECT_EQ(builtin.error().text, "update response read failed: the body is larger than 1048576 bytes");
        }
        if (!builtin && !c.url.ends_with("/big")) {
            EXPECT_EQ(builtin.error().text.rfind("update request failed: ", 0), 0u);
        }
    }
    EXPECT_TRUE(plain.requests().empty()) << "nothing was sent in the clear";
}

}  // namespace
}  // namespace korvane::updater
