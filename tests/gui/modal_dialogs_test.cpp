// The settings, manual-connect and close dialogs as a session fills and shows them: a screenshot of
// each in English, Simplified Chinese and German for a person to look at, with no caption or label
// cut; and what assistive technology sees of them (texts as text, fields as text inputs with their
// placeholders, a typed password nowhere).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QTest>
#include <QtTest/qtestaccessible.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "config/app_config.hpp"
#include "glent_app/run_gui.hpp"
#include "gui_support.hpp"
#include "sim/shell/shell.hpp"
#include "test_env.hpp"

namespace korvane {
namespace {

using namespace glent_app;
using namespace std::chrono_literals;

struct ModalDialogs : ::testing::Test {
    test::IsolatedHome home;
    sim::Shell shell;

    // A first start in `language`: no share name, so the settings dialog comes up at once.
    std::unique_ptr<GuiSession> first_start(config::UiLanguage language) {
        config::AppConfig c;
        c.language = language;
        if (!config::write_app_config(c)) return nullptr;
        GuiRunOptions options;
        options.core = test::quiet_core_system();
        options.platform = shell.platform();
        auto s = GuiSession::start(std::move(options));
        EXPECT_TRUE(s) << (s ? "" : s.error().text);
        if (!s) return nullptr;
        if (!test::pump_until([&] { return (*s)->dialogs().settings_window()->isExposed(); }, 5s)) return nullptr;
        return std::move(*s);
    }
};

// Every single-line text of the window (labels and button captions) has room for its text.
void expect_nothing_cut(QQuickWindow& window, const std::string& what) {
    int texts = 0;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        for (QQuickItem* child : item->childItems()) {
            walk(child);
            if (!child->inherits("QQuickText") || !child->isVisible() || child->width() <= 0) continue;
            if (child->property("wrapMode").toInt() != 0) continue;
            ++texts;
            EXPECT_LE(child->implicitWidth(), child->width() + 0.5)
                << what << ": '" << child->property("text").toString().toStdString() << "'";
        }
    };
    walk(window.contentItem());
    EXPECT_GE(texts, 3) << what;
}

struct LanguageCase {
    config::UiLanguage language;
    const char* tag;
    const char* settings_title;
    const char* hint;
};

class ModalDialogsInLanguage : public ModalDialogs, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(ModalDialogsInLanguage, EachDialogShowsItsLanguagesTextsUncut) {
    const auto& p = GetParam();
    auto s = first_start(p.language);
    ASSERT_TRUE(s);
    auto& d = s->dialogs();
    auto& m = s->main_window();
    QTest::qWait(100);

    QQuickWindow* settings = d.settings_window();
    EXPECT_EQ(settings->title().toStdString(), p.settings_title);
    EXPECT_EQ(d.settings().share_hint().toStdString(), p.hint);
    EXPECT_EQ(d.settings().save_button_text(), m.save_settings_text());
    EXPECT_EQ(d.settings().optional_placeholder(), m.optional_text());
    expect_nothing_cut(*settings, std::string(p.tag) + " settings");
    EXPECT_FALSE(test::save_screenshot(*settings, std::string("settings-dialog-") + p.tag).empty());
    QMetaObject::invokeMethod(&d.settings(), "settings_save", Q_ARG(QString, "office"), Q_ARG(QString, ""));
    ASSERT_TRUE(test::pump_until([&] { return !settings->isVisible(); }, 2s));

    m.show_manual_connect();
    QQuickWindow* manual = d.manual_connect_window();
    ASSERT_TRUE(test::pump_until([&] { return manual->isExposed(); }, 5s));
    QTest::qWait(100);
    EXPECT_EQ(manual->title(), m.manual_connect_text());
    EXPECT_EQ(d.manual_connect().connect_button_text(), m.connect_text());
    EXPECT_EQ(d.manual_connect().cancel_button_text(), m.cancel_text());
    expect_nothing_cut(*manual, std::string(p.tag) + " manual connect");
    EXPECT_FALSE(test::save_screenshot(*manual, std::string("manual-connect-dialog-") + p.tag).empty());
    d.manual_connect().manual_connect_close();
    ASSERT_TRUE(test::pump_until([&] { return !manual->isVisible(); }, 2s));

    m.show_close_dialog();
    QQuickWindow* close = d.close_dialog_window();
    ASSERT_TRUE(test::pump_until([&] { return close->isExposed(); }, 5s));
    QTest::qWait(100);
    EXPECT_EQ(close->title(), m.close_dialog_title_text());
    EXPECT_EQ(d.close_dialog().message_text(), m.close_dialog_message_text());
    EXPECT_EQ(d.close_dialog().app_title(), m.window_title());
    EXPECT_EQ(d.close_dialog().minimize_button_text(), m.minimize_text());
    EXPECT_EQ(d.close_dialog().quit_button_text(), m.quit_text());
    expect_nothing_cut(*close, std::string(p.tag) + " close");
    EXPECT_FALSE(test::save_screenshot(*close, std::string("close-dialog-") + p.tag).empty());
    d.close_dialog().close_dialog_cancel();
    ASSERT_TRUE(test::pump_until([&] { return !close->isVisible(); }, 2s));
    s->finish();
}

INSTANTIATE_TEST_SUITE_P(
    Languages, ModalDialogsInLanguage,
    ::testing::Values(
        LanguageCase{config::UiLanguage::English, "en", "Settings", "Set a share name before using Korvane. Password is optional."},
        LanguageCase{config::UiLanguage::SimplifiedChinese, "zh", "设置", "请先设置共享名。密码可选。"},
        LanguageCase{config::UiLanguage::German, "de", "Einstellungen",
                     "Legen Sie einen Freigabenamen fest. Das Passwort ist optional."},
        LanguageCase{config::UiLanguage::French, "fr", "Paramètres",
                     "Définissez un nom de partage. Le mot de passe est facultatif."},
        LanguageCase{config::UiLanguage::Japanese, "ja", "設定", "共有名を設定してください。パスワードは任意です。"},
        LanguageCase{config::UiLanguage::TraditionalChinese, "zh_TW", "設定", "請先設定共享名稱。密碼可選。"}),
    [](const auto& info) { return std::string(info.param.tag); });

// The item of that object name under the window's content, in the visual tree.
QQuickItem* item_named(QQuickWindow& window, const QString& name) {
    QQuickItem* found = nullptr;
    std::function<void(QQuickItem*)> find = [&](QQuickItem* item) {
        for (QQuickItem* child : item->childItems()) {
            if (!found && child->objectName() == name) found = child;
            find(child);
        }
    };
    find(window.contentItem());
    return found;
}

void click(QQuickWindow& window, QQuickItem* item) {
    ASSERT_NE(item, nullptr);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
}

// The settings dialog cannot be closed before a share name is saved; it stays shown over the main window.
TEST_F(ModalDialogs, TheSettingsTitleBarCloseKeepsTheDialogUntilANameIsSaved) {
    auto s = first_start(config::UiLanguage::English);
    ASSERT_TRUE(s);
    QQuickWindow* settings = s->dialogs().settings_window();
    settings->close();
    QTest::qWait(150);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_TRUE(s->main_window().settings_open());
    s->finish();
}

// A Cancel after typing sends nothing, and the next showing holds the last address used, not what was
// typed and dropped.
TEST_F(ModalDialogs, ACancelledAddressIsGoneOnTheNextShowing) {
    auto s = first_start(config::UiLanguage::English);
    ASSERT_TRUE(s);
    auto& d = s->dialogs();
    QMetaObject::invokeMethod(&d.settings(), "settings_save", Q_ARG(QString, "office"), Q_ARG(QString, ""));
    ASSERT_TRUE(test::pump_until([&] { return !d.settings_window()->isVisible(); }, 2s));
    (void)test::take_core_commands();
    s->main_window().set_manual_connect_address("192.168.1.5");
    QQuickWindow* manual = d.manual_connect_window();
    for (int showing = 0; showing < 2; ++showing) {
        s->main_window().show_manual_connect();
        ASSERT_TRUE(test::pump_until([&] { return manual->isExposed() && manual->isActive(); }, 5s));
        QQuickItem* editor = item_named(*manual, "addressField")->findChild<QQuickItem*>("textInputFieldEditor");
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->property("text").toString(), "192.168.1.5") << "showing " << showing;
        click(*manual, editor);
        ASSERT_TRUE(test::pump_until([&] { return editor->hasActiveFocus(); }, 2s));
        QTest::keyClick(manual, '9');
        EXPECT_EQ(editor->property("text").toString(), "192.168.1.59");
        click(*manual, item_named(*manual, "cancelButton"));
        ASSERT_TRUE(test::pump_until([&] { return !manual->isVisible(); }, 2s));
        EXPECT_FALSE(s->main_window().manual_connect_open());
    }
    EXPECT_EQ(s->main_window().manual_connect_address(), "192.168.1.5");
    for (const auto& c : test::take_core_commands()) EXPECT_FALSE(std::holds_alternative<core_ipc::ManualConnect>(c));
    s->finish();
}

// One exposed node of a window.
struct Node {
    QAccessible::Role role;
    std::string name;
    std::string value;
    std::string description;
    std::string text;
    bool password = false;
};

std::vector<Node> nodes_of(QQuickWindow& window) {
    std::vector<Node> out;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            if (!child) continue;
            Node n{child->role(), child->text(QAccessible::Name).toStdString(), child->text(QAccessible::Value).toStdString(),
                   child->text(QAccessible::Description).toStdString(), {}, bool(child->state().passwordEdit)};
            if (auto* t = child->textInterface()) n.text = t->text(0, t->characterCount()).toStdString();
            out.push_back(n);
            walk(child);
        }
    };
    if (QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window)) walk(root);
    return out;
}

struct Exposed {
    std::multiset<std::string> texts;
    // Each text input as its placeholder, and whether it is a password.
    std::vector<std::pair<std::string, bool>> inputs;
    std::vector<std::string> others;
};

Exposed exposed(QQuickWindow& window, const std::string& secret) {
    Exposed out;
    for (const auto& n : nodes_of(window)) {
        for (const std::string* t : {&n.name, &n.value, &n.description, &n.text}) {
            EXPECT_EQ(t->find(secret), std::string::npos) << "role " << int(n.role) << " '" << *t << "'";
        }
        if (n.role == QAccessible::StaticText) out.texts.insert(n.name);
        else if (n.role == QAccessible::EditableText) out.inputs.emplace_back(n.description, n.password);
        else out.others.push_back(std::to_string(int(n.role)) + " " + n.name);
    }
    return out;
}

TEST_F(ModalDialogs, AssistiveTechnologySeesTextsAndFieldsAndNeverThePassword) {
    QTestAccessibility::initialize();
    auto s = first_start(config::UiLanguage::English);
    ASSERT_TRUE(s);
    QAccessible::setActive(true);
    auto& d = s->dialogs();
    QQuickWindow* settings = d.settings_window();
    // Typed as a user does; shown plain with the eye as well, which must change nothing.
    QQuickItem* password = item_named(*settings, "passwordField");
    ASSERT_NE(password, nullptr);
    auto* editor = password->findChild<QQuickItem*>("textInputFieldEditor");
    editor->forceActiveFocus();
    for (char c : std::string("hunter2")) QTest::keyClick(settings, c);
    ASSERT_EQ(d.settings().password(), "hunter2");
    for (bool revealed : {false, true}) {
        password->setProperty("revealed", revealed);
        const auto e = exposed(*settings, "hunter2");
        for (const char* t : {"Set a share name before using Korvane. Password is optional.", "Share name", "Password",
                              "Save Settings"}) {
            EXPECT_EQ(e.texts.count(t), 1u) << t;
        }
        EXPECT_EQ(e.inputs, (std::vector<std::pair<std::string, bool>>{{"Share name", false}, {"Optional", true}}));
        EXPECT_TRUE(e.others.empty()) << e.others.front();
    }
    QMetaObject::invokeMethod(&d.settings(), "settings_save", Q_ARG(QString, "office"), Q_ARG(QString, "hunter2"));
    ASSERT_TRUE(test::pump_until([&] { return !settings->isVisible(); }, 2s));

    s->main_window().show_manual_connect();
    ASSERT_TRUE(test::pump_until([&] { return d.manual_connect_window()->isExposed(); }, 5s));
    {
        const auto e = exposed(*d.manual_connect_window(), "hunter2");
        EXPECT_EQ(e.texts, (std::multiset<std::string>{"IP / IP:port", "Cancel", "Connect"}));
        EXPECT_EQ(e.inputs, (std::vector<std::pair<std::string, bool>>{{"192.168.8.10", false}}));
        EXPECT_TRUE(e.others.empty()) << e.others.front();
    }
    d.manual_connect().manual_connect_close();
    ASSERT_TRUE(test::pump_until([&] { return !d.manual_connect_window()->isVisible(); }, 2s));

    s->main_window().show_close_dialog();
    ASSERT_TRUE(test::pump_until([&] { return d.close_dialog_window()->isExposed(); }, 5s));
    {
        const auto e = exposed(*d.close_dialog_window(), "hunter2");
        EXPECT_EQ(e.texts, (std::multiset<std::string>{"Minimize Korvane to the tray, or quit it completely?",
                                                       "Minimize to tray", "Quit", "Cancel"}));
        EXPECT_TRUE(e.inputs.empty());
        EXPECT_TRUE(e.others.empty()) << e.others.front();
    }
    d.close_dialog().close_dialog_cancel();
    ASSERT_TRUE(test::pump_until([&] { return !d.close_dialog_window()->isVisible(); }, 2s));
    QAccessible::setActive(false);
    s->finish();
}

}  // namespace
}  // namespace korvane
