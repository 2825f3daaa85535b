// The GUI in this process, in a network namespace of its own, checking for updates for real: curl.exe
// (handing over to this machine's curl) against an HTTPS server on 127.0.0.1 that serves 1.0.10,
// trusted through a CA made for the test. No core is started. The program runs itself again in the
// namespace before any test (see gui_test_main.cpp).
#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>

#include "config/app_config.hpp"
#include "glent_app/run_gui.hpp"
#include "gui_support.hpp"
#include "stand_in_tools.hpp"
#include "test_env.hpp"
#include "updater/update_state.hpp"
#include "web_server.hpp"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace glent_app;

struct UpdateCheck : ::testing::Test {
    test::IsolatedHome home;
    test::StandInTools tools{home.env(), home.root()};
    std::optional<test::TestCertificates> certs = test::make_test_certificates(home.root() / "certs");
    test::WebServer server{home.root() / "www", certs};

    void SetUp() override {
        ASSERT_TRUE(test::in_private_network_namespace());
        ASSERT_TRUE(certs && server.running());
        server.put("update/update.json",
                   R"({"ver":"1.0.10","url":"https://127.0.0.1/release","text":{"en":"**Faster** sharing"}})");
        home.env().set("KORVANE_UPDATE_URLS", server.url("/update/update.json"));
        home.env().set("no_proxy", "127.0.0.1,localhost");
        home.env().set("NO_PROXY", "127.0.0.1,localhost");
        home.env().set("KORVANE_UPDATE_CA_FILE", certs->ca.string());
        config::AppConfig c;
        c.share_name = "studio";
        c.device_id = "d-1";
        ASSERT_TRUE(config::write_app_config(c));
    }

    std::unique_ptr<GuiSession> start() {
        GuiRunOptions options;
        options.core = test::quiet_core_system();
        options.update.fetch_body = real_update_fetch();
        auto s = GuiSession::start(std::move(options));
        EXPECT_TRUE(s) << (s ? "" : s.error().text);
        return s ? std::move(*s) : nullptr;
    }

    std::size_t fetches() const {
        const std::string r = server.requests();
        return static_cast<std::size_t>(std::count(r.begin(), r.end(), '\n'));
    }
};

TEST_F(UpdateCheck, NoticeAtStartQuietAfterADismissalAndShownOnRequest) {
    auto s = start();
    ASSERT_TRUE(s);
    MainWindow& w = s->main_window();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.update_page_visible(); }, 20000));
    EXPECT_EQ(w.update_version(), "1.0.10");
    EXPECT_TRUE(w.update_notes_styled().contains("<strong>Faster</strong>"));
    EXPECT_EQ(tools.calls_of("curl.exe").size(), 1u);
    EXPECT_EQ(fetches(), 1u);

    w.close_update_notice_clicked();
    EXPECT_FALSE(w.update_page_visible());
    EXPECT_EQ(updater::load_update_state().dismissed_version, "1.0.10");
    s->finish();
    s.reset();

    // A restart within the week: no fetch, no notice.
    s = start();
    ASSERT_TRUE(s);
    QTest::qWait(1500);
    EXPECT_FALSE(s->main_window().update_page_visible());
    EXPECT_EQ(fetches(), 1u);

    // Asked for, the dismissed version is shown again.
    s->main_window().check_for_updates();
    EXPECT_TRUE(QTest::qWaitFor([&] { return s->main_window().update_page_visible(); }, 20000));
    EXPECT_EQ(fetches(), 2u);
    s->finish();
}

}  // namespace
}  // namespace korvane
