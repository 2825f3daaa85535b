// The update notice in the real main window: as text, as a web page (served on 127.0.0.1) with the
// injected close button, the check thread's outcomes, and a language change while a notice shows.
#include <gtest/gtest.h>

#include <QJSValue>
#include <QQmlApplicationEngine>
#include <QTest>

#include <condition_variable>
#include <mutex>
#include <stop_token>

#include "config/paths.hpp"
#include "glent_app/application.hpp"
#include "glent_app/language.hpp"
#include "glent_app/update_check.hpp"
#include "glent_app/update_page.hpp"
#include "gui_support.hpp"
#include "test_env.hpp"
#include "updater/fetch.hpp"
#include "updater/update_state.hpp"
#include "web_server.hpp"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace glent_app;
using updater::UpdateNotice;

struct UpdateNoticePage : ::testing::Test {
    test::IsolatedHome home;
    QQmlApplicationEngine engine;
    MainWindow w;
    std::unique_ptr<QQuickWindow> window;
    std::shared_ptr<GuiState> state = std::make_shared<GuiState>(config::AppConfig{});
    fs::path state_path = home.data_dir() / "update_state.bin";
    int shown = 0;
    std::vector<QString> opened;
    std::unique_ptr<UpdatePage> page;
    test::LogRecorder log{logging::Level::Warn};

    void SetUp() override {
        prepare_qml_engine(engine);
        auto made = create_main_window(engine, w);
        ASSERT_TRUE(made) << made.error().text;
        window = std::move(*made);
        window->resize(1000, 700);
        window->show();
        ASSERT_TRUE(test::wait_exposed(*window));
        UpdatePageDeps deps;
        deps.state_path = state_path;
        deps.show_main_window = [this] { ++shown; };
        deps.open_external_url = [this](const QString& u) { opened.push_back(u); };
        page = std::make_unique<UpdatePage>(&w, window.get(), state, deps);
    }
    void TearDown() override {
        page.reset();
        window.reset();
    }

    std::optional<UpdateNotice> remembered() {
        return state->with([](GuiStateFields& f) { return f.update_notice; });
    }

    // What a script run in the page returns.
    QVariant run_js(const QString& code) {
        QJSValue holder = engine.newObject();
        QJSValue callback = engine.evaluate(QStringLiteral(
            "(function (h) { return function (r) { h.value = r; h.done = true; }; })")).call({holder});
        EXPECT_TRUE(QMetaObject::invokeMethod(page->web_view(), "runJavaScript", Q_ARG(QString, code),
                                              Q_ARG(QJSValue, callback)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return holder.property("done").toBool(); }, 10000)) << code.toStdString();
        return holder.property("value").toVariant();
    }

    bool wait_loaded() {
        return QTest::qWaitFor([&] { return page->web_view() && page->web_view()->isVisible(); }, 20000);
    }
};

UpdateNotice text_notice() {
    UpdateNotice n;
    n.version = "1.0.10";
    n.text = "**Faster** sharing, see <a href=\"https://x/r\">notes</a>";
    n.url = "https://example.invalid/release";
    n.height = 180;
    return n;
}

TEST_F(UpdateNoticePage, TextNoticeAndItsCloseControl) {
    page->show_update_page(text_notice());
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(w.update_page_visible());
    EXPECT_FALSE(w.update_required());
    EXPECT_FLOAT_EQ(w.update_page_height(), 180);
    EXPECT_EQ(w.update_version(), "1.0.10");
    EXPECT_EQ(w.update_url(), "https://example.invalid/release");
    EXPECT_EQ(w.update_notes_text(), "**Faster** sharing, see [notes](https://x/r)");
    EXPECT_TRUE(w.update_notes_styled().contains("<strong>Faster</strong>"));
    EXPECT_TRUE(w.update_notice_inline());
    EXPECT_FALSE(w.update_webview_shown());
    EXPECT_EQ(page->web_view(), nullptr);
    EXPECT_EQ(remembered(), text_notice());

    w.close_update_notice_clicked();  // no handler in this fixture: nothing happens
    EXPECT_TRUE(w.update_page_visible());
    page->close_update_notice();
    EXPECT_EQ(updater::load_update_state(state_path).dismissed_version, "1.0.10");
    EXPECT_FALSE(remembered());
    EXPECT_FALSE(w.update_page_visible() || w.update_notice_inline() || w.update_required());
    EXPECT_TRUE(w.update_version().isEmpty() && w.update_url().isEmpty() && w.update_notes_styled().isEmpty());
    EXPECT_FLOAT_EQ(w.update_page_height(), 100);
}

TEST_F(UpdateNoticePage, HeightsRequiredNoticesAndBlankVersions) {
    auto n = text_notice();
    n.height = 0;
    page->show_update_page(n);
    EXPECT_FLOAT_EQ(w.update_page_height(), 1);
    n.height.reset();
    page->show_update_page(n);
    EXPECT_FLOAT_EQ(w.update_page_height(), 100);

    n.force = true;
    n.use_browser = true;
    n.url = "   ";  // a page of blanks: the notes are shown as text
    page->show_update_page(n);
    EXPECT_TRUE(w.update_required());
    EXPECT_FALSE(w.update_page_visible());
    EXPECT_TRUE(w.update_notice_inline());
    EXPECT_EQ(w.status_text(), "Update required");
    EXPECT_FALSE(w.core_running());

    // Closing with the window's control when the version is blank leaves update_state.bin alone.
    n.version = "  ";
    page->show_update_page(n);
    page->close_update_notice();
    EXPECT_FALSE(fs::exists(state_path));
}

TEST_F(UpdateNoticePage, OutcomesWithoutANotice) {
    page->show_update_page(text_notice());
    w.set_status_text("Running");
    page->withdraw_update_notice(false);
    EXPECT_FALSE(w.update_page_visible());
    EXPECT_FALSE(remembered());
    EXPECT_EQ(w.status_text(), "Running") << "an automatic check says nothing";

    page->withdraw_update_notice(true);
    EXPECT_EQ(w.status_text(), "Korvane is up to date");
    EXPECT_TRUE(w.core_running());
    page->show_update_check_failed("all update URLs failed: x");
    EXPECT_EQ(w.status_text(), "Update check failed: all update URLs failed: x");
    EXPECT_FALSE(w.core_running());
    state->with([](GuiStateFields& f) { f.config.language = config::UiLanguage::German; });
    page->show_up_to_date();
    EXPECT_EQ(w.status_text(), "Korvane ist aktuell");
}

TEST_F(UpdateNoticePage, ALanguageChangeRendersTheNotesAgain) {
    auto n = text_notice();
    n.text = "English notes";
    n.text_map = updater::LanguageMap{{"en", "English notes"}, {"fr", "Notes <b>françaises</b>"}, {"de", " "}};
    page->show_update_page(n);
    LanguageHooks hooks;
    hooks.rerender_update_notice = [this](const UpdateNotice& notice, config::UiLanguage l) {
        page->rerender_notes(notice, l);
    };
    select_language("Français", &w, *state, hooks);
    EXPECT_EQ(w.update_notes_text(), "Notes françaises");
    select_language("Deutsch", &w, *state, hooks);
    EXPECT_EQ(w.update_notes_text(), "English notes") << "a blank pick falls back to the notice's own text";
}

struct UpdateWebView : UpdateNoticePage {
    test::WebServer server{home.root() / "www", std::nullopt};

    UpdateNotice page_notice(bool force) {
        UpdateNotice n = text_notice();
        n.use_browser = true;
        n.force = force;
        n.height = force ? std::nullopt : std::optional<std::uint32_t>(240);
        n.url = " " + server.url("/release.html") + " ";
        return n;
    }
    void SetUp() override {
        UpdateNoticePage::SetUp();
        ASSERT_TRUE(server.running());
        // The page has an element of the button's id of its own, and rebuilds its content on request.
        server.put("release.html", R"(<!doctype html><html><head><title>Release</title></head>
<body style="font-family: sans-serif; background: #eef4ff">
<div id="korvane-update-close">the page's own element</div>
<h1>Korvane 1.0.10</h1><p>Faster clipboard transfers.</p>
<a id="out" href="https://example.invalid/elsewhere" target="_blank">elsewhere</a>
<script>
  var clicks = 0;
  window.addEventListener("click", function () { clicks++; });
  function rebuild() { document.body.innerHTML = "<h1>Rebuilt</h1>"; }
</script></body></html>)");
    }
};

TEST_F(UpdateWebView, ClosableNoticeGetsItsButtonAndAClickDismissesTheVersion) {
    page->show_update_page(page_notice(false));
    ASSERT_NE(page->web_view(), nullptr);
    EXPECT_TRUE(w.update_webview_shown());
    EXPECT_FALSE(w.update_notice_inline());
    EXPECT_EQ(page->web_view_bounds(), (WebViewBounds{352, 12, 1000 - 364, 240}));
    ASSERT_TRUE(wait_loaded());

    const QString button = QStringLiteral(
        "(function () { var b = document.getElementById('korvane-update-close');"
        " return b && b.tagName === 'BUTTON' && b.getAttribute('aria-label') === 'Close update' ?"
        " b.textContent : 'none'; })()");
    EXPECT_EQ(run_js(button).toString(), QString::fromUtf8("×"));
    EXPECT_EQ(run_js("document.querySelectorAll('#korvane-update-close').length").toInt(), 1);
    QTest::qWait(1000);  // the page's first frames
    test::save_screenshot(*window, "update-notice-web-view");

    // The page rebuilds its content: the button comes back, once.
    run_js("rebuild(); 0");
    EXPECT_TRUE(QTest::qWaitFor([&] { return run_js(button).toString() == QString::fromUtf8("×"); }, 5000));
    EXPECT_EQ(run_js("document.querySelectorAll('#korvane-update-close').length").toInt(), 1);

    // The window follows its size.
    window->resize(1100, 760);
    // The bounds follow the content row, which the window's layout sizes on its next polish.
    QTRY_COMPARE(window->findChild<QQuickItem*>("contentRow")->width(), 1100.0);
    page->resize_update_web_view();
    EXPECT_EQ(page->web_view_bounds(), (WebViewBounds{352, 12, 1100 - 364, 240}));
    EXPECT_DOUBLE_EQ(page->web_view()->width(), 1100 - 364);

    // Clicked once the script's answer is back, since the click removes the view.
    run_js("setTimeout(function () { document.getElementById('korvane-update-close').click(); }, 100); 0");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.update_page_visible(); }, 5000));
    EXPECT_EQ(page->web_view(), nullptr);
    EXPECT_EQ(updater::load_update_state(state_path).dismissed_version, "1.0.10");
    EXPECT_TRUE(remembered()) << "closing from the page keeps the notice remembered";
}

TEST_F(UpdateWebView, RequiredNoticeHasNoButtonAndIgnoresTheMessage) {
    page->show_update_page(page_notice(true));
    ASSERT_NE(page->web_view(), nullptr);
    // Over the canvas panel, in the content row below the menu bar.
    const double content_height = window->findChild<QQuickItem*>("contentRow")->height();
    EXPECT_EQ(page->web_view_bounds(), (WebViewBounds{352, 12, 1000 - 364, content_height - 24}));
    ASSERT_TRUE(wait_loaded());
    EXPECT_TRUE(run_js("document.getElementById('korvane-update-close') === null").toBool())
        << "even the page's own element of that id is gone";
    run_js("console.log('korvane-close-update'); 0");
    QTest::qWait(200);
    EXPECT_TRUE(w.update_webview_shown());
    EXPECT_TRUE(w.update_required());
    EXPECT_FALSE(fs::exists(state_path));

    // A link that asks for a new window goes to the system browser, not into the view.
    run_js("document.getElementById('out').click(); 0");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, 5000));
    EXPECT_EQ(opened, (std::vector<QString>{"https://example.invalid/elsewhere"}));
}

// The view lies in the content row, below the window's menu bar: over the page's frame while the page
// shows, over the canvas panel once it is gone.
TEST_F(UpdateWebView, CoversTheFrameThenTheCanvasPanelBelowTheMenuBar) {
    auto* menu_bar = window->findChild<QQuickItem*>("menuBarLoader");
    ASSERT_NE(menu_bar, nullptr);
    const double top = menu_bar->implicitHeight();
    ASSERT_GT(top, 0) << "the window's own menu bar row";
    window->resize(1000, 700 + int(top));
    auto* row = window->findChild<QQuickItem*>("contentRow");
    ASSERT_NE(row, nullptr);
    QTRY_COMPARE(row->height(), 700.0);
    QTRY_COMPARE(row->y(), top);

    page->show_update_page(page_notice(false));
    ASSERT_NE(page->web_view(), nullptr);
    auto scene_rect = [](QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
    auto* frame = window->findChild<QQuickItem*>("updatePageBarLoader")->property("item").value<QQuickItem*>();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(scene_rect(page->web_view()), scene_rect(frame));
    EXPECT_EQ(scene_rect(frame), QRectF(352, top + 12, 1000 - 364, 240));

    w.set_update_page_visible(false);
    QCoreApplication::processEvents();
    page->resize_update_web_view();
    auto* canvas_panel = window->findChild<QQuickItem*>("canvasPanel");
    EXPECT_EQ(scene_rect(page->web_view()), scene_rect(canvas_panel));
    EXPECT_EQ(scene_rect(canvas_panel), QRectF(352, top + 12, 1000 - 364, 700 - 24));
}

TEST_F(UpdateWebView, EventsOfAReplacedViewDoNothing) {
    page->show_update_page(page_notice(false));
    const auto first = page->web_view_id();
    ASSERT_TRUE(first);
    page->show_update_page(page_notice(false));
    const auto second = page->web_view_id();
    ASSERT_TRUE(second);
    EXPECT_GT(*second, *first);
    page->update_page_loaded(*first);
    EXPECT_FALSE(page->web_view()->isVisible());
    page->page_message(*first, true, "korvane-close-update");
    QTest::qWait(50);
    EXPECT_TRUE(w.update_page_visible());
    EXPECT_FALSE(fs::exists(state_path));
    EXPECT_TRUE(wait_loaded()) << "the page's own load shows it";
}

TEST_F(UpdateWebView, OnlyWebPagesAreShown) {
    auto n = page_notice(false);
    n.url = "file:///etc/hostname";
    page->show_update_page(n);
    EXPECT_EQ(page->web_view(), nullptr);
    EXPECT_TRUE(w.update_notice_inline());
    EXPECT_TRUE(log.contains("[gui:glent] failed to create system update WebView: only http and https pages"));
    EXPECT_FALSE(update_page_may_load(QUrl("javascript:alert(1)")));
    EXPECT_TRUE(update_page_may_load(QUrl("HTTPS://example.invalid/")));
}

struct UpdateCheckThread : UpdateNoticePage {
    std::shared_ptr<UiPoster> poster;
    UpdateChecks checks;
    u128 now = 1'700'000'000'000;
    void SetUp() override {
        UpdateNoticePage::SetUp();
        poster = std::make_shared<UiPoster>(page.get());
    }
    void TearDown() override {
        poster->close();
        checks.stop();
        UpdateNoticePage::TearDown();
    }
    void check(bool manual, Result<std::string> body) {
        UpdateCheckDeps deps;
        deps.fetch_body = [body](std::stop_token) { return body; };
        deps.now_ms = [t = now] { return t; };
        deps.state_path = state_path;
        checks.start(state, manual, deps, poster, page.get());
    }
};

TEST_F(UpdateCheckThread, OutcomesReachTheWindow) {
    check(false, std::string(R"({"ver":"1.0.10","url":"https://example.invalid/r","text":"Notes"})"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.update_page_visible(); }, 5000));
    EXPECT_EQ(w.update_notes_text(), "Notes");

    check(true, std::string(R"({"ver":"1.0.9"})"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.update_page_visible(); }, 5000));
    EXPECT_EQ(w.status_text(), "Korvane is up to date");

    w.set_status_text("Running");
    now += 8 * 86'400'000ull;  // past the week since the last check
    check(false, fail("all update URLs failed: none"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.contains("[gui:glent] update check failed: all update URLs failed: none"); }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(w.status_text(), "Running") << "an automatic failure is only logged";
    check(true, fail("all update URLs failed: none"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.status_text() == "Update check failed: all update URLs failed: none"; }, 5000));

    // Within the week an automatic check is skipped silently.
    ASSERT_TRUE(updater::save_update_state(state_path, updater::UpdateState{now, std::nullopt}));
    w.set_status_text("Running");
    check(false, std::string(R"({"ver":"1.0.10","url":"u"})"));
    QTest::qWait(200);
    EXPECT_FALSE(w.update_page_visible());

    // No fetch, no check.
    UpdateCheckDeps none;
    none.state_path = state_path;
    checks.start(state, true, none, poster, page.get());
    QTest::qWait(50);
    EXPECT_EQ(w.status_text(), "Running");
}

TEST_F(UpdateCheckThread, StoppingEndsAHangingFetchAndDropsItsOutcome) {
    // A fetch that hangs until it is told to stop, as one to an unresponsive server does.
    std::mutex mu;
    std::condition_variable_any cv;
    bool fetching = false;
    UpdateCheckDeps deps;
    deps.fetch_body = [&](std::stop_token stop) -> Result<std::string> {
        std::unique_lock lock(mu);
        fetching = true;
        cv.notify_all();
        cv.wait(lock, stop, [] { return false; });
        return fail(std::string(updater::kFetchStoppedText));
    };
    deps.now_ms = [t = now] { return t; };
    deps.state_path = state_path;
    w.set_status_text("Running");
    checks.start(state, true, deps, poster, page.get());
    {
        std::unique_lock lock(mu);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return fetching; }));
    }
    checks.stop();  // returns only once the thread has ended
    QCoreApplication::processEvents();
    EXPECT_EQ(w.status_text(), "Running") << "a stopped manual check shows nothing";
    EXPECT_FALSE(log.contains("update check failed"));

    check(true, std::string(R"({"ver":"1.0.10","url":"https://example.invalid/r"})"));
    QTest::qWait(50);
    EXPECT_FALSE(w.update_page_visible()) << "nothing starts once stopped";
}

}  // namespace
}  // namespace korvane
