// The six-language text table: complete, the given texts as given, translations that differ from the
// English text unless they are the same word in that language, every character drawable in the font
// family of its language, and one screenshot per language of all its texts.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRawFont>
#include <QTest>

#include <map>
#include <set>

#include "glent_app/application.hpp"
#include "glent_app/ui_texts.hpp"
#include "gui_support.hpp"

namespace korvane {
namespace {

using config::UiLanguage;
using namespace glent_app;

constexpr UiLanguage kAll[] = {UiLanguage::English, UiLanguage::SimplifiedChinese, UiLanguage::Japanese,
                               UiLanguage::TraditionalChinese, UiLanguage::French, UiLanguage::German};

// The English texts as given, by id; 60 is the implementer's credit line.
const std::map<std::size_t, std::string> kEnglish = {
    {0, "Korvane Input Share"}, {1, "File"}, {2, "Recent"}, {3, "Share"}, {4, "Machines"}, {5, "Help"},
    {6, "Check for updates"}, {7, "Update required"}, {8, "Update available"}, {9, "Open update"}, {10, "Close"},
    {11, "Shared Input"}, {12, "Auto-discover same-name shares"}, {13, "Running"}, {14, "DPI"}, {15, "Peers"},
    {16, "Current"}, {17, "Source"}, {18, "Local"}, {19, "Optional"}, {20, "Minimize to tray"}, {21, "Show Window"},
    {22, "Quit"}, {23, "This Device"}, {24, "Manual Connect"}, {25, "Connect"}, {26, "Cancel"}, {27, "Settings"},
    {28, "Run Korvane at login"}, {29, "Language"}, {30, "Share name"}, {31, "Password"}, {32, "Save Settings"},
    {33, "Transfer"}, {34, "Recent Connections"}, {35, "Restore"}, {36, "Screen Layout"}, {37, "Compact"},
    {38, "Stop"}, {39, "Share"}, {40, "Remove"}, {41, "Input Devices"}, {42, "No input devices"}, {43, "Online"},
    {44, "Offline"}, {45, "Shared"}, {46, "Stopped"}, {47, "Input sharing setting"}, {48, "Current state"},
    {49, "Start sharing"}, {50, "Share Input"}, {51, "Stop Sharing"}, {52, "No machines"}, {53, "Keyboards"},
    {54, "Mice"}, {55, "About"}, {56, "Official website"},
    {57, "Share keyboard, mouse, clipboard, and files across devices."}, {58, "Contact:"}, {59, "Email"},
    {61, "OK"}, {62, "Accessibility"}, {63, "Input Monitoring"}, {64, "Repair Permissions"},
    {65, "Firewall Settings"}, {66, "Close Korvane"}, {67, "Minimize Korvane to the tray, or quit it completely?"},
    {68, "Core is not running"}, {69, "Core status is stale"},
};

// The rows given in all six languages, in UiLanguage order.
const std::map<std::size_t, std::array<std::string, 6>> kGivenRows = {
    {0, {"Korvane Input Share", "Korvane 键鼠共享", "Korvane 入力共有", "Korvane 鍵鼠共享", "Korvane Partage", "Korvane Teilen"}},
    {13, {"Running", "运行中", "実行中", "執行中", "Actif", "Aktiv"}},
    {20, {"Minimize to tray", "最小化到托盘", "トレイへ最小化", "最小化到系統匣", "Réduire dans la zone", "In Tray minimieren"}},
    {21, {"Show Window", "显示窗口", "ウィンドウを表示", "顯示視窗", "Afficher la fenêtre", "Fenster anzeigen"}},
    {22, {"Quit", "退出", "終了", "結束", "Quitter", "Beenden"}},
    {28, {"Run Korvane at login", "开机自动运行", "ログイン時に自動起動", "開機自動執行", "Lancer au démarrage",
          "Beim Start automatisch ausführen"}},
    {45, {"Shared", "已共享键鼠", "共有中", "已共享鍵鼠", "Partagé", "Geteilt"}},
    {46, {"Stopped", "已停止共享", "共有停止", "已停止共享", "Arrêté", "Gestoppt"}},
    {50, {"Share Input", "共享键鼠", "入力を共有", "共享鍵鼠", "Partager", "Eingabe teilen"}},
    {51, {"Stop Sharing", "停止共享", "共有を停止", "停止共享", "Arrêter", "Freigabe stoppen"}},
    {58, {"Contact:", "联系邮箱：", "連絡先:", "聯絡信箱：", "Contact :", "Kontakt:"}},
    {66, {"Close Korvane", "关闭 Korvane", "Korvane を閉じる", "關閉 Korvane", "Fermer Korvane", "Korvane schließen"}},
    {67, {"Minimize Korvane to the tray, or quit it completely?", "最小化到系统托盘，还是退出 Korvane？",
          "トレイに最小化しますか、それとも Korvane を終了しますか？", "最小化到系統匣，還是結束 Korvane？",
          "Réduire Korvane dans la zone de notification ou quitter ?", "Korvane in den Tray minimieren oder beenden?"}},
    {68, {"Core is not running", "korvane-core 未运行", "korvane-core が実行されていません", "korvane-core 未執行",
          "korvane-core n'est pas lancé", "korvane-core läuft nicht"}},
    {69, {"Core status is stale", "核心状态已过期", "コア状態が古くなっています", "核心狀態已過期", "L'état du cœur est périmé",
          "Core-Status ist veraltet"}},
};

std::string cell(UiLanguage l, std::size_t id) { return std::string(ui_texts_for_language(l)[id]); }

TEST(UiTextTable, EveryCellIsFilled) {
    for (auto l : kAll) {
        for (std::size_t id = 0; id < kTextCount; ++id) EXPECT_FALSE(cell(l, id).empty()) << ui_language_name(l) << " " << id;
    }
}

TEST(UiTextTable, TheGivenCellsAreAsGiven) {
    std::size_t checked = 0;
    for (const auto& [id, text] : kEnglish) {
        EXPECT_EQ(cell(UiLanguage::English, id), text) << id;
        ++checked;
    }
    for (const auto& [id, row] : kGivenRows) {
        for (std::size_t l = 1; l < 6; ++l) {
            EXPECT_EQ(cell(kAll[l], id), row[l]) << id << " " << ui_language_name(kAll[l]);
            ++checked;
        }
    }
    for (std::size_t l = 1; l < 6; ++l) {
        EXPECT_EQ(cell(kAll[l], 14), "DPI");
        ++checked;
    }
    // Both Chinese texts of id 11 equal those of id 45.
    EXPECT_EQ(cell(UiLanguage::SimplifiedChinese, 11), cell(UiLanguage::SimplifiedChinese, 45));
    EXPECT_EQ(cell(UiLanguage::TraditionalChinese, 11), cell(UiLanguage::TraditionalChinese, 45));
    checked += 2;
    EXPECT_EQ(checked, 151u);
}

// A translation equals the English text only where that language uses the same word.
TEST(UiTextTable, TranslationsDifferFromEnglishUnlessTheWordIsTheSame) {
    const std::set<std::pair<UiLanguage, std::size_t>> same = {
        {UiLanguage::SimplifiedChinese, 14}, {UiLanguage::Japanese, 14}, {UiLanguage::TraditionalChinese, 14},
        {UiLanguage::French, 14},            {UiLanguage::German, 14},   {UiLanguage::French, 4},
        {UiLanguage::French, 17},            {UiLanguage::French, 18},   {UiLanguage::German, 19},
        {UiLanguage::German, 43},            {UiLanguage::German, 44},   {UiLanguage::Japanese, 61},
        {UiLanguage::French, 61},            {UiLanguage::German, 61},
    };
    for (auto l : kAll) {
        if (l == UiLanguage::English) continue;
        for (std::size_t id = 0; id < kTextCount; ++id) {
            bool equal = cell(l, id) == cell(UiLanguage::English, id);
            EXPECT_EQ(equal, same.count({l, id}) == 1) << ui_language_name(l) << " " << id << " \"" << cell(l, id) << "\"";
        }
    }
}

TEST(UiTextTable, ScreenSessionTextsAndDisplayNames) {
    EXPECT_EQ(screen_session_texts(UiLanguage::TraditionalChinese).open, "開啟遠端螢幕…");
    EXPECT_EQ(screen_session_texts(UiLanguage::French).stop, "Arrêter le partage d’écran");
    EXPECT_EQ(screen_session_texts(UiLanguage::English).share, "Share this screen…");
    std::vector<std::string> names;
    for (auto l : kLanguageMenuOrder) names.emplace_back(language_display_name(l));
    EXPECT_EQ(names, (std::vector<std::string>{"English", "简体中文", "繁體中文", "日本語", "Français", "Deutsch"}));
}

TEST(LanguageMenu, IndicesAndNamesMapToLanguages) {
    struct Case {
        int index;
        UiLanguage language;
    };
    for (auto c : {Case{0, UiLanguage::English}, Case{1, UiLanguage::SimplifiedChinese},
                   Case{2, UiLanguage::TraditionalChinese}, Case{3, UiLanguage::Japanese}, Case{4, UiLanguage::French},
                   Case{5, UiLanguage::German}, Case{6, UiLanguage::English}, Case{-3, UiLanguage::English}}) {
        EXPECT_EQ(language_for_menu_index(c.index), c.language) << c.index;
    }
    EXPECT_EQ(menu_index_for_language(UiLanguage::TraditionalChinese), 2);
    EXPECT_EQ(menu_index_for_language(UiLanguage::Japanese), 3);
    EXPECT_EQ(language_for_display_name("繁體中文"), UiLanguage::TraditionalChinese);
    EXPECT_EQ(language_for_display_name("Deutsch"), UiLanguage::German);
    EXPECT_EQ(language_for_display_name("deutsch"), UiLanguage::English);
    EXPECT_EQ(language_for_display_name(""), UiLanguage::English);
}

// Missing CJK fonts would show as empty boxes; the family of each language must draw all its texts.
TEST(UiTextTable, EveryCharacterIsInTheFontOfItsLanguage) {
    for (auto l : kAll) {
        QFont font(QString::fromUtf8(ui_font_family(l).data(), static_cast<qsizetype>(ui_font_family(l).size())));
        QRawFont raw = QRawFont::fromFont(font);
        ASSERT_TRUE(raw.isValid()) << ui_language_name(l);
        const auto& t = ui_texts_for_language(l);
        for (std::size_t id = 0; id < kTextCount; ++id) {
            const QString text = QString::fromUtf8(t[id].data(), static_cast<qsizetype>(t[id].size()));
            for (auto ch : text.toUcs4()) {
                EXPECT_TRUE(raw.supportsCharacter(ch))
                    << ui_language_name(l) << " id " << id << " U+" << std::hex << ch << " in " << raw.familyName().toStdString();
            }
        }
    }
}

// One scene per language with every text in that language's font, for a person to look at.
TEST(UiTextTable, EachLanguageHasAScreenshot) {
    QQmlEngine engine;
    for (auto l : kAll) {
        QStringList texts;
        for (std::size_t id = 0; id < kTextCount; ++id) {
            auto s = ui_texts_for_language(l)[id];
            texts << QString::number(id) + "  " + QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
        }
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
import QtQuick.Window
Window {
    property var texts: []
    property string family: ""
    width: 1400; height: 760; color: "#f5f9ff"
    Flow {
        anchors.fill: parent; anchors.margins: 8; flow: Flow.TopToBottom; spacing: 2
        Repeater {
            model: texts
            Text { width: 450; text: modelData; font.family: family; font.pixelSize: 13; color: "#1f2937"; elide: Text.ElideRight }
        }
    }
})",
                          QUrl());
        std::unique_ptr<QObject> object(component.createWithInitialProperties(
            {{"texts", texts}, {"family", QString::fromUtf8(ui_font_family(l).data())}}));
        auto* window = qobject_cast<QQuickWindow*>(object.get());
        ASSERT_NE(window, nullptr) << component.errorString().toStdString();
        window->show();
        ASSERT_TRUE(test::wait_exposed(*window));
        EXPECT_FALSE(test::save_screenshot(*window, "texts-" + std::string(ui_language_name(l))).empty());
    }
}

}  // namespace
}  // namespace korvane
