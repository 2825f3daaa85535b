// The main window built from its markup: its start values, its size limits, what a close request
// does, its pixels, what it exposes to assistive technology, and the parts it never creates. A
// screenshot of each state lands in the test artefacts.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QTest>
#include <QtTest/qtestaccessible.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "glent_app/application.hpp"
#include "glent_app/language.hpp"
#include "glent_app/main_window.hpp"
#include "glent_app/status_view.hpp"
#include "glent_app/ui_texts.hpp"
#include "gui_support.hpp"
#include "main_window_fixture.hpp"

namespace korvane {
namespace {

using glent_app::MainWindow;

struct MainWindowView : test::MainWindowFixture {
    QQuickItem* part(const char* name) const { return window->findChild<QQuickItem*>(name); }
    int menu_bar_height() const { return qRound(part("menuBarLoader")->height()); }

    // QTRY_ macros end the function in silence when they time out, which gtest would not see, so the
    // waits here report through gtest.
    void show_at(int width, int content_height) {
        window->show();
        ASSERT_TRUE(test::wait_exposed(*window));
        window->resize(width, content_height + menu_bar_height());
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return window->property("content_height").toDouble() == double(content_height)
                   && window->property("window_width").toDouble() == double(width);
        })) << "content row " << window->property("window_width").toDouble() << " x "
            << window->property("content_height").toDouble();
    }
};

TEST_F(MainWindowView, OpensHiddenAtItsPreferredSizeWithTheStateTitle) {
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->title(), "Korvane");
    window->show();
    ASSERT_TRUE(test::wait_exposed(*window));
    EXPECT_EQ(window->width(), 882);
    EXPECT_EQ(window->height(), 648 + menu_bar_height());
    EXPECT_EQ(window->minimumSize(), QSize(882, 648 + menu_bar_height()));
    EXPECT_EQ(window->property("content_height").toDouble(), 648.0);
    EXPECT_EQ(window->color(), QColor("#f5f9ff"));

    state.set_window_title("Korvane Input Share");
    EXPECT_EQ(window->title(), "Korvane Input Share");
    EXPECT_FALSE(test::save_screenshot(*window, "main-window-start").empty());
}

TEST_F(MainWindowView, ContentRowTakesTheWholeHeightBelowTheMenuBar) {
    window->show();
    ASSERT_TRUE(test::wait_exposed(*window));
    const int bar = menu_bar_height();
    EXPECT_GT(bar, 0);
    window->resize(1000, 700);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->property("content_height").toDouble() == 700.0 - bar; }))
        << window->property("content_height").toDouble();
    EXPECT_EQ(window->property("window_width").toDouble(), 1000.0);
}

TEST_F(MainWindowView, ACloseRequestKeepsTheWindowAndReachesTheHook) {
    int requests = 0;
    state.on_main_window_close_requested.set([&] { ++requests; });
    window->show();
    ASSERT_TRUE(test::wait_exposed(*window));
    window->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowView, TheFontFamilyComesFromTheState) {
    state.set_font_family("Segoe UI");
    auto font = window->property("font").value<QFont>();
    EXPECT_EQ(font.family(), "Segoe UI");
}

TEST_F(MainWindowView, PaintsTheBackgroundThePanelAndItsEdge) {
    show_at(882, 648);
    QImage image = window->grabWindow();
    ASSERT_FALSE(image.isNull());
    const int top = menu_bar_height();
    auto at = [&](int x, int y) { return QColor(image.pixel(x, top + y)).name().toStdString(); };
    EXPECT_EQ(at(4, 4), "#f5f9ff");
    // The panel lies at (352, 12), 518 x 624: white inside, beside the canvas frame.
    EXPECT_EQ(at(352 + 6, 300), "#ffffff");
    EXPECT_EQ(at(352 + 518 - 6, 300), "#ffffff");
    // Its half-pixel edge, away from the rounded corners. The software renderer puts a border this thin
    // on the pixel row and column where the panel starts only, so the left and top edges are sampled.
    EXPECT_EQ(at(352, 300), "#cfddef");
    EXPECT_EQ(at(600, 12), "#cfddef");
    EXPECT_EQ(at(351, 300), "#f5f9ff");
    EXPECT_EQ(at(353, 300), "#ffffff");
    // Outside the panel on its right the page shows again.
    EXPECT_EQ(at(882 - 6, 300), "#f5f9ff");
}

TEST_F(MainWindowView, ScreenshotsAtTheStartSizeWiderAndWithTheUpdatePage) {
    // As the program starts it: English texts with their font and fitted widths.
    glent_app::apply_language_texts(state, config::UiLanguage::English);
    glent_app::fit_button_widths(state);
    state.set_peer_count_text("2 connected");
    show_at(882, 648);
    EXPECT_FALSE(test::save_screenshot(*window, "main-window-frame-882x648").empty());
    show_at(1200, 800);
    EXPECT_FALSE(test::save_screenshot(*window, "main-window-frame-1200x800").empty());
    state.set_update_page_height(100);
    state.set_update_page_visible(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(part("canvasPanel")->y(), 124.0);
    EXPECT_FALSE(test::save_screenshot(*window, "main-window-frame-update-page").empty());
}

// The left column as the program shows it, in a Latin and a CJK language: at start, running and
// sharing, with a transfer at two heights, with the password revealed and with the field's menu open.
TEST_F(MainWindowView, ScreenshotsOfTheLeftColumn) {
    for (auto [language, tag] : {std::pair{config::UiLanguage::English, "en"}, std::pair{config::UiLanguage::Japanese, "ja"}}) {
        const std::string prefix = std::string("left-column-") + tag + "-";
        glent_app::apply_language_texts(state, language);
        glent_app::fit_button_widths(state);
        state.set_version_text("v1.0.9");
        state.set_language_model({"English", "简体中文", "繁體中文", "日本語", "Français", "Deutsch"});
        state.set_language_index(language == config::UiLanguage::English ? 0 : 3);
        state.set_core_running(false);
        state.set_sharing_enabled(false);
        state.set_transfer_active(false);
        state.set_share_name("office");
        state.set_share_password("hunter2");
        state.set_local_scale_text("100%");
        show_at(882, 648);
        EXPECT_FALSE(test::save_screenshot(*window, prefix + "start").empty());

        state.set_core_running(true);
        state.set_sharing_enabled(true);
        state.set_peer_count_text("2 connected");
        QCoreApplication::processEvents();
        EXPECT_FALSE(test::save_screenshot(*window, prefix + "running").empty());

        state.set_transfer_text("report.pdf 12.5 MB / 48.0 MB (26%)");
        state.set_transfer_active(true);
        QCoreApplication::processEvents();
        EXPECT_FALSE(test::save_screenshot(*window, prefix + "badge-882x648").empty());
        show_at(882, 800);
        EXPECT_FALSE(test::save_screenshot(*window, prefix + "badge-882x800").empty());

        QQuickItem* password = part("passwordField");
        password->findChild<QQuickItem*>("textInputFieldEditor")->forceActiveFocus();
        password->setProperty("revealed", true);
        QCoreApplication::processEvents();
        EXPECT_FALSE(test::save_screenshot(*window, prefix + "password-revealed").empty());
        password->setProperty("revealed", false);

        QObject* menu = part("shareNameField")->findChild<QObject*>("textInputFieldMenu");
        ASSERT_NE(menu, nullptr);
        part("shareNameField")->findChild<QQuickItem*>("textInputFieldEditor")->forceActiveFocus();
        QMetaObject::invokeMethod(menu, "open");
        EXPECT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }));
        EXPECT_FALSE(test::save_screenshot(*window, prefix + "context-menu").empty());
        QMetaObject::invokeMethod(menu, "close");
        EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }));
    }
}

// What assistive technology sees of the window: one node per exposed element.
struct AccessibleNode {
    QAccessible::Role role;
    std::string name;
    std::string value;
    std::string description;
    std::string text;  // the whole text of the text interface, when there is one
    QAccessible::State state;
    QAccessibleInterface* iface;
};

struct MainWindowAccessibility : test::MainWindowFixture {
    void SetUp() override {
        QTestAccessibility::initialize();
        test::MainWindowFixture::SetUp();
        if (HasFatalFailure()) return;
        // As a screen reader starting beside the program: the controls take their roles when the
        // activation reaches them (no platform bridge is active here, so they see none at creation).
        QAccessible::setActive(true);
        window->show();
        ASSERT_TRUE(test::wait_exposed(*window));
    }
    void TearDown() override { QAccessible::setActive(false); }

    std::vector<AccessibleNode> nodes() const {
        std::vector<AccessibleNode> out;
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
            for (int i = 0; i < node->childCount(); ++i) {
                QAccessibleInterface* child = node->child(i);
                if (!child) continue;
                AccessibleNode n{child->role(),
                                 child->text(QAccessible::Name).toStdString(),
                                 child->text(QAccessible::Value).toStdString(),
                                 child->text(QAccessible::Description).toStdString(),
                                 {},
                                 child->state(),
                                 child};
                if (auto* t = child->textInterface()) n.text = t->text(0, t->characterCount()).toStdString();
                out.push_back(n);
                // The menu bar's titles are the toolkit's in-window menu bar, checked as a whole below.
                if (n.role != QAccessible::MenuBar) walk(child);
            }
        };
        walk(QAccessible::queryAccessibleInterface(window.get()));
        return out;
    }

    std::multiset<std::string> texts() const {
        std::multiset<std::string> out;
        for (const auto& n : nodes()) {
            if (n.role == QAccessible::StaticText) out.insert(n.name);
        }
        return out;
    }

    QQuickItem* field(const char* name) const {
        return window->findChild<QQuickItem*>(name)->findChild<QQuickItem*>("textInputFieldEditor");
    }
};

// The texts are exposed with their texts, the column's fields, check box and combo box with their
// roles, and nothing of the rectangles, touch areas and focus scopes around them.
TEST_F(MainWindowAccessibility, TextsAndControlsAreExposedAndNothingElse) {
    state.set_language_model({"English", "Deutsch"});
    state.set_local_scale_text("1.25");
    const auto shown = texts();
    const std::vector<std::pair<std::string, std::size_t>> expected{
        // heading and product name
        {"Korvane", 2},
        // status card subtitle and settings hint
        {"Auto-discover same-name shares", 2},
        {"Starting...", 1},
        {"This Device", 1},
        {"127.0.0.1", 1},
        {"DPI", 1},
        {"1.25", 1},
        {"Peers", 1},
        // status card and canvas header
        {"0 connected", 2},
        {"Settings", 1},
        {"Share name", 1},
        {"Password", 1},
        {"Screen Layout", 1},
        // the captions of the four buttons
        {"Manual Connect", 1},
        {"Share Input", 1},
        {"Minimize", 1},
        {"Recent Connections", 1},
    };
    for (const auto& [text, count] : expected) EXPECT_EQ(shown.count(text), count) << text;

    std::multiset<int> controls;
    int menu_bars = 0;
    for (const auto& n : nodes()) {
        switch (n.role) {
            case QAccessible::StaticText: break;
            case QAccessible::MenuBar: {
                // The in-window menu bar as the toolkit exposes it, its six titles named by their texts
                // (the toolkit gives its bar items the bar's role).
                ++menu_bars;
                std::vector<std::string> titles;
                for (int i = 0; i < n.iface->childCount(); ++i) {
                    titles.push_back(n.iface->child(i)->text(QAccessible::Name).toStdString());
                }
                EXPECT_EQ(titles, (std::vector<std::string>{"File", "Recent", "Sharing", "Machines", "Language", "Help"}));
                break;
            }
            case QAccessible::EditableText:
            case QAccessible::CheckBox:
            case QAccessible::ComboBox: controls.insert(int(n.role)); break;
            default: ADD_FAILURE() << "exposed role " << int(n.role) << " named '" << n.name << "'";
        }
        if (n.role == QAccessible::CheckBox) {
            EXPECT_EQ(n.name, "Run Korvane at login");
            EXPECT_TRUE(n.state.checkable);
        }
        if (n.role == QAccessible::ComboBox) {
            EXPECT_EQ(n.name, "English");
        }
    }
    EXPECT_EQ(menu_bars, 1);
    EXPECT_EQ(controls, (std::multiset<int>{int(QAccessible::EditableText), int(QAccessible::EditableText),
                                            int(QAccessible::CheckBox), int(QAccessible::ComboBox)}));

    // A text follows what it shows.
    state.set_peer_count_text("3 connected");
    EXPECT_EQ(texts().count("3 connected"), 2u);
}

// A password reaches assistive technology in no form, masked or revealed; the share name is an
// ordinary value. Setting the password's value still works and counts as the user's edit.
TEST_F(MainWindowAccessibility, ThePasswordNeverReachesAssistiveTechnology) {
    std::vector<std::pair<QString, QString>> edits;
    state.on_share_settings_edited.set([&](const QString& n, const QString& p) { edits.emplace_back(n, p); });
    state.set_share_name("office");
    state.set_share_password("hunter2");
    auto find_fields = [&](std::optional<AccessibleNode>& name_field, std::optional<AccessibleNode>& password) {
        name_field.reset();
        password.reset();
        for (const auto& n : nodes()) {
            if (n.role != QAccessible::EditableText) continue;
            (n.state.passwordEdit ? password : name_field) = n;
        }
        ASSERT_TRUE(name_field && password);
    };
    auto expect_concealed = [&](const std::string& secret, const char* when) {
        std::optional<AccessibleNode> name_field, password;
        find_fields(name_field, password);
        EXPECT_EQ(name_field->value, "office") << when;
        EXPECT_EQ(password->description, "Optional") << when;
        EXPECT_EQ(password->iface->textInterface(), nullptr) << when;
        for (const auto& n : nodes()) {
            for (const std::string* t : {&n.name, &n.value, &n.description, &n.text}) {
                EXPECT_EQ(t->find(secret), std::string::npos) << when << ": role " << int(n.role) << " '" << *t << "'";
            }
        }
    };
    expect_concealed("hunter2", "masked");
    field("passwordField")->forceActiveFocus();
    window->findChild<QQuickItem*>("passwordField")->setProperty("revealed", true);
    ASSERT_EQ(field("passwordField")->property("echoMode").toInt(), 0);  // TextInput.Normal
    expect_concealed("hunter2", "revealed");

    std::optional<AccessibleNode> name_field, password;
    find_fields(name_field, password);
    password->iface->setText(QAccessible::Value, "typed-by-at");
    EXPECT_EQ(state.share_password(), "typed-by-at");
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0], (std::pair<QString, QString>{"office", "typed-by-at"}));
    expect_concealed("typed-by-at", "after a set-value");
    // The application still moves the field after that edit.
    state.set_share_password("later");
    EXPECT_EQ(field("passwordField")->property("text").toString(), "later");
}

// Whatever the application writes, the six never-shown parts are not created; the live ones are, which
// shows that the search below would find them.
TEST_F(MainWindowView, TheNeverShownPartsAreNeverCreated) {
    const std::vector<std::string> never{"Dashboard", "TitleMenuStrip", "MinimizeQuitBar", "ScreenDetailsPanel",
                                         "UpdateNoticeBanner"};
    const char* loaders[] = {"dashboardPageLoader",       "titleMenuStripLoader",        "minimizeQuitBarLoader",
                             "screenDetailsPanelLoader",  "updateNoticeBannerLoader",    "secondUpdateNoticeBannerLoader"};
    auto types_in_tree = [&] { return test::class_names_in_tree(window.get()); };
    auto count_of = [](const std::set<std::string>& names, const std::string& type) {
        return std::count_if(names.begin(), names.end(), [&](const std::string& n) { return n.rfind(type, 0) == 0; });
    };
    auto check = [&](const std::string& when) {
        for (const char* l : loaders) {
            QQuickItem* loader = part(l);
            ASSERT_NE(loader, nullptr) << l;
            EXPECT_TRUE(loader->property("item").value<QObject*>() == nullptr) << l << " " << when;
        }
        const auto names = types_in_tree();
        for (const auto& type : never) EXPECT_EQ(count_of(names, type), 0) << type << " " << when;
    };

    std::vector<QByteArray> flags;
    const QMetaObject* meta = state.metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        QMetaProperty p = meta->property(i);
        if (p.typeId() == QMetaType::Bool && p.isWritable()) flags.push_back(p.name());
    }
    ASSERT_GE(flags.size(), 27u);

    for (auto [w, c] : {std::pair{882, 648}, std::pair{1200, 800}}) {
        show_at(w, c);
        for (auto language : {config::UiLanguage::English, config::UiLanguage::Japanese}) {
            glent_app::apply_language_texts(state, language);
            for (const auto& f : flags) {
                state.setProperty(f, true);
                QCoreApplication::processEvents();
                check(f.toStdString());
                state.setProperty(f, false);
            }
            for (const auto& f : flags) state.setProperty(f, true);
            QCoreApplication::processEvents();
            check("every flag");
            const auto names = types_in_tree();
            for (const char* live : {"TransferBadge", "PermissionPanel", "PopupDismissLayer", "UpdatePageBar"}) {
                EXPECT_EQ(count_of(names, live), 1) << live;
            }
            for (const auto& f : flags) state.setProperty(f, false);
        }
    }
}

// Each top menu opened by a click on the bar, and a remote machine's menu with its Keyboards group
// open, in English and in Traditional Chinese, for a person to look at.
TEST_F(MainWindowView, MenuScreenshotsInEnglishAndTraditionalChinese) {
    using glent_app::InputDeviceRowData;
    using glent_app::ScreenCardData;
    QStringList names;
    for (auto language : glent_app::kLanguageMenuOrder) {
        const auto name = glent_app::language_display_name(language);
        names << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    }
    state.set_language_model(names);
    state.set_input_device_control_enabled(true);
    ScreenCardData desk;
    desk.key = "local";
    desk.name = "Desk";
    desk.enabled = true;
    desk.online = true;
    desk.keyboards = {{"k1", "Keyboard", "USB keyboard", "Desk", "d1", true}};
    desk.mice = {{"m1", "Mouse", "USB mouse", "Desk", "d1", true}};
    ScreenCardData laptop;
    laptop.key = "addr:10.0.0.2:19877";
    laptop.name = "Laptop";
    laptop.removable = true;
    laptop.enabled = true;
    laptop.online = true;
    laptop.keyboards = {{"k2", "Keyboard", "Built-in keyboard", "Laptop", "d2", true},
                        {"k3", "Keyboard", "Bluetooth keyboard", "Laptop", "d2", false}};
    laptop.mice = {{"m2", "Mouse", "Touchpad", "Laptop", "d2", true}};
    state.screen_cards_model()->set_rows({desk, laptop});
    state.recent_connections_model()->set_rows({{"addr:10.0.0.3:19877", "Den", ""}, {"device:d4", "Office", ""}});
    state.set_has_recent_connections(true);
    state.set_sharing_enabled(true);
    state.set_run_at_login_checked(true);

    auto* bar = window->findChild<QQuickItem*>("mainMenuBar");
    ASSERT_NE(bar, nullptr);
    auto item_at = [](QObject* container, int i) {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(container, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
        return item;
    };
    auto click = [&](QQuickItem* item) {
        QTest::mouseClick(window.get(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    };
    auto wait_for = [](const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); };
    // Clicks `item` and waits until the menu it opens is fully shown.
    auto open = [&](QQuickItem* item, QObject* menu) {
        click(item);
        return wait_for([&] { return menu->property("opened").toBool() && menu->property("opacity").toDouble() == 1.0; });
    };
    // A second click on a title closes its menu, as a user does.
    auto close = [&](QQuickItem* title, QObject* menu) {
        click(title);
        return wait_for([&] { return !menu->property("visible").toBool(); });
    };
    const char* menus[] = {"file", "recent", "share", "machines", "language", "help"};
    for (auto [language, tag] : {std::pair{config::UiLanguage::English, "en"},
                                 std::pair{config::UiLanguage::TraditionalChinese, "zh-TW"}}) {
        glent_app::apply_language_texts(state, language);
        glent_app::fit_button_widths(state);
        show_at(882, 648);
        for (int i = 0; i < 6; ++i) {
            QQuickItem* title = item_at(bar, i);
            ASSERT_NE(title, nullptr);
            auto* menu = title->property("menu").value<QObject*>();
            ASSERT_NE(menu, nullptr);
            ASSERT_TRUE(open(title, menu)) << menus[i];
            EXPECT_FALSE(test::save_screenshot(*window, std::string("menu-") + tag + "-" + menus[i]).empty());
            ASSERT_TRUE(close(title, menu)) << menus[i];
        }
        QQuickItem* machines_title = item_at(bar, 3);
        auto* machines = machines_title->property("menu").value<QObject*>();
        ASSERT_TRUE(open(machines_title, machines));
        QQuickItem* laptop_entry = item_at(machines, 1);
        ASSERT_NE(laptop_entry, nullptr);
        auto* laptop_menu = laptop_entry->property("subMenu").value<QObject*>();
        ASSERT_NE(laptop_menu, nullptr);
        ASSERT_TRUE(open(laptop_entry, laptop_menu));
        QQuickItem* keyboards_entry = item_at(laptop_menu, 4);
        ASSERT_NE(keyboards_entry, nullptr);
        auto* keyboards_menu = keyboards_entry->property("subMenu").value<QObject*>();
        ASSERT_NE(keyboards_menu, nullptr);
        ASSERT_TRUE(open(keyboards_entry, keyboards_menu));
        EXPECT_FALSE(test::save_screenshot(*window, std::string("menu-") + tag + "-machine-keyboards").empty());
        ASSERT_TRUE(close(machines_title, machines));
    }
}

}  // namespace
}  // namespace korvane
