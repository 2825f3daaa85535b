#include "glent_app/ui_texts.hpp"

namespace korvane::glent_app {

using config::UiLanguage;

namespace {

// One row per text id; the columns follow UiLanguage: English, Simplified Chinese, Japanese,
// Traditional Chinese (Taiwan wording), French, German.
using Row = std::array<std::string_view, kLanguageCount>;

constexpr std::array<Row, kTextCount> kTable = {{
    /* 0 */ {"Korvane Input Share", "Korvane 键鼠共享", "Korvane 入力共有", "Korvane 鍵鼠共享", "Korvane Partage", "Korvane Teilen"},
    /* 1 */ {"File", "文件", "ファイル", "檔案", "Fichier", "Datei"},
    /* 2 */ {"Recent", "最近", "履歴", "最近", "Récents", "Zuletzt"},
    /* 3 */ {"Share", "共享", "共有", "共享", "Partage", "Freigabe"},
    /* 4 */ {"Machines", "设备", "マシン", "裝置", "Machines", "Rechner"},
    /* 5 */ {"Help", "帮助", "ヘルプ", "說明", "Aide", "Hilfe"},
    /* 6 */ {"Check for updates", "检查更新", "アップデートを確認", "檢查更新", "Rechercher des mises à jour", "Nach Updates suchen"},
    /* 7 */ {"Update required", "需要更新", "アップデートが必要です", "需要更新", "Mise à jour requise", "Update erforderlich"},
    /* 8 */ {"Update available", "有可用更新", "アップデートがあります", "有可用的更新", "Mise à jour disponible", "Update verfügbar"},
    /* 9 */ {"Open update", "打开更新", "アップデートを開く", "開啟更新", "Ouvrir la mise à jour", "Update öffnen"},
    /* 10 */ {"Close", "关闭", "閉じる", "關閉", "Fermer", "Schließen"},
    /* 11 */ {"Shared Input", "已共享键鼠", "共有中の入力", "已共享鍵鼠", "Entrée partagée", "Geteilte Eingabe"},
    /* 12 */ {"Auto-discover same-name shares", "自动发现同名共享", "同じ共有名を自動検出", "自動探索同名共享",
              "Trouver les partages homonymes", "Gleichnamige Freigaben finden"},
    /* 13 */ {"Running", "运行中", "実行中", "執行中", "Actif", "Aktiv"},
    /* 14 */ {"DPI", "DPI", "DPI", "DPI", "DPI", "DPI"},
    /* 15 */ {"Peers", "对等设备", "ピア", "對等裝置", "Pairs", "Gegenstellen"},
    /* 16 */ {"Current", "当前", "現在", "目前", "Actuel", "Aktuell"},
    /* 17 */ {"Source", "来源", "ソース", "來源", "Source", "Quelle"},
    /* 18 */ {"Local", "本机", "ローカル", "本機", "Local", "Lokal"},
    /* 19 */ {"Optional", "可选", "任意", "選填", "Facultatif", "Optional"},
    /* 20 */ {"Minimize to tray", "最小化到托盘", "トレイへ最小化", "最小化到系統匣", "Réduire dans la zone", "In Tray minimieren"},
    /* 21 */ {"Show Window", "显示窗口", "ウィンドウを表示", "顯示視窗", "Afficher la fenêtre", "Fenster anzeigen"},
    /* 22 */ {"Quit", "退出", "終了", "結束", "Quitter", "Beenden"},
    /* 23 */ {"This Device", "此设备", "このデバイス", "此裝置", "Cet appareil", "Dieses Gerät"},
    /* 24 */ {"Manual Connect", "手动连接", "手動接続", "手動連線", "Connexion manuelle", "Manuell verbinden"},
    /* 25 */ {"Connect", "连接", "接続", "連線", "Connecter", "Verbinden"},
    /* 26 */ {"Cancel", "取消", "キャンセル", "取消", "Annuler", "Abbrechen"},
    /* 27 */ {"Settings", "设置", "設定", "設定", "Paramètres", "Einstellungen"},
    /* 28 */ {"Run Korvane at login", "开机自动运行", "ログイン時に自動起動", "開機自動執行", "Lancer au démarrage",
              "Beim Start automatisch ausführen"},
    /* 29 */ {"Language", "语言", "言語", "語言", "Langue", "Sprache"},
    /* 30 */ {"Share name", "共享名", "共有名", "共享名稱", "Nom de partage", "Freigabename"},
    /* 31 */ {"Password", "密码", "パスワード", "密碼", "Mot de passe", "Passwort"},
    /* 32 */ {"Save Settings", "保存设置", "設定を保存", "儲存設定", "Enregistrer", "Einstellungen speichern"},
    /* 33 */ {"Transfer", "传输", "転送", "傳輸", "Transfert", "Übertragung"},
    /* 34 */ {"Recent Connections", "最近连接", "最近の接続", "最近連線", "Connexions récentes", "Letzte Verbindungen"},
    /* 35 */ {"Restore", "恢复", "復元", "還原", "Restaurer", "Wiederherstellen"},
    /* 36 */ {"Screen Layout", "屏幕布局", "画面レイアウト", "螢幕配置", "Plan des écrans", "Bildschirmlayout"},
    /* 37 */ {"Compact", "紧凑排列", "詰めて配置", "緊密排列", "Resserrer", "Zusammenrücken"},
    /* 38 */ {"Stop", "停止", "停止", "停止", "Arrêter", "Stoppen"},
    /* 39 */ {"Share", "共享", "共有", "共享", "Partager", "Teilen"},
    /* 40 */ {"Remove", "移除", "削除", "移除", "Retirer", "Entfernen"},
    /* 41 */ {"Input Devices", "输入设备", "入力デバイス", "輸入裝置", "Périphériques d'entrée", "Eingabegeräte"},
    /* 42 */ {"No input devices", "没有输入设备", "入力デバイスがありません", "沒有輸入裝置", "Aucun périphérique d'entrée",
              "Keine Eingabegeräte"},
    /* 43 */ {"Online", "在线", "オンライン", "線上", "En ligne", "Online"},
    /* 44 */ {"Offline", "离线", "オフライン", "離線", "Hors ligne", "Offline"},
    /* 45 */ {"Shared", "已共享键鼠", "共有中", "已共享鍵鼠", "Partagé", "Geteilt"},
    /* 46 */ {"Stopped", "已停止共享", "共有停止", "已停止共享", "Arrêté", "Gestoppt"},
    /* 47 */ {"Input sharing setting", "输入共享设置", "入力共有の設定", "輸入共享設定", "Réglage du partage d'entrée",
              "Einstellung der Eingabefreigabe"},
    /* 48 */ {"Current state", "当前状态", "現在の状態", "目前狀態", "État actuel", "Status"},
    /* 49 */ {"Start sharing", "开始共享", "共有を開始", "開始共享", "Démarrer le partage", "Freigabe starten"},
    /* 50 */ {"Share Input", "共享键鼠", "入力を共有", "共享鍵鼠", "Partager", "Eingabe teilen"},
    /* 51 */ {"Stop Sharing", "停止共享", "共有を停止", "停止共享", "Arrêter", "Freigabe stoppen"},
    /* 52 */ {"No machines", "没有设备", "マシンがありません", "沒有裝置", "Aucune machine", "Keine Rechner"},
    /* 53 */ {"Keyboards", "键盘", "キーボード", "鍵盤", "Claviers", "Tastaturen"},
    /* 54 */ {"Mice", "鼠标", "マウス", "滑鼠", "Souris", "Mäuse"},
    /* 55 */ {"About", "关于", "バージョン情報", "關於", "À propos", "Über"},
    /* 56 */ {"Official website", "官方网站", "公式サイト", "官方網站", "Site officiel", "Offizielle Website"},
    /* 57 */ {"Share keyboard, mouse, clipboard, and files across devices.",
              "在多台设备间共享键盘、鼠标、剪贴板和文件。",
              "キーボード・マウス・クリップボード・ファイルを共有",
              "在多台裝置間共享鍵盤、滑鼠、剪貼簿和檔案。",
              "Partagez clavier, souris, presse-papiers et fichiers entre vos appareils.",
              "Tastatur, Maus, Zwischenablage und Dateien zwischen Geräten teilen."},
    /* 58 */ {"Contact:", "联系邮箱：", "連絡先:", "聯絡信箱：", "Contact :", "Kontakt:"},
    /* 59 */ {"Email", "发送邮件", "メール", "寄送郵件", "E-mail", "E-Mail"},
    /* 60 */ {"The interface is built with Qt.", "界面基于 Qt 构建。", "このインターフェースは Qt で作られています。",
              "介面採用 Qt 建構。", "L'interface est réalisée avec Qt.", "Die Oberfläche ist mit Qt erstellt."},
    /* 61 */ {"OK", "确定", "OK", "確定", "OK", "OK"},
    /* 62 */ {"Accessibility", "辅助功能", "アクセシビリティ", "輔助功能", "Accessibilité", "Bedienungshilfen"},
    /* 63 */ {"Input Monitoring", "输入监控", "入力監視", "輸入監控", "Surveillance des entrées", "Eingabeüberwachung"},
    /* 64 */ {"Repair Permissions", "修复权限", "権限を修復", "修復權限", "Réparer les autorisations", "Rechte reparieren"},
    /* 65 */ {"Firewall Settings", "防火墙设置", "ファイアウォール設定", "防火牆設定", "Paramètres du pare-feu",
              "Firewall-Einstellungen"},
    /* 66 */ {"Close Korvane", "关闭 Korvane", "Korvane を閉じる", "關閉 Korvane", "Fermer Korvane", "Korvane schließen"},
    /* 67 */ {"Minimize Korvane to the tray, or quit it completely?", "最小化到系统托盘，还是退出 Korvane？",
              "トレイに最小化しますか、それとも Korvane を終了しますか？", "最小化到系統匣，還是結束 Korvane？",
              "Réduire Korvane dans la zone de notification ou quitter ?", "Korvane in den Tray minimieren oder beenden?"},
    /* 68 */ {"Core is not running", "korvane-core 未运行", "korvane-core が実行されていません", "korvane-core 未執行",
              "korvane-core n'est pas lancé", "korvane-core läuft nicht"},
    /* 69 */ {"Core status is stale", "核心状态已过期", "コア状態が古くなっています", "核心狀態已過期",
              "L'état du cœur est périmé", "Core-Status ist veraltet"},
}};

template <std::size_t L>
constexpr UiTexts column() {
    UiTexts t{};
    for (std::size_t id = 0; id < kTextCount; ++id) t.text[id] = kTable[id][L];
    return t;
}

constexpr std::array<UiTexts, kLanguageCount> kTexts = {column<0>(), column<1>(), column<2>(),
                                                        column<3>(), column<4>(), column<5>()};

std::size_t index_of(UiLanguage language) {
    auto i = static_cast<std::size_t>(language);
    return i < kLanguageCount ? i : 0;
}

}  // namespace

const UiTexts& ui_texts_for_language(UiLanguage language) { return kTexts[index_of(language)]; }

std::string_view language_display_name(UiLanguage language) {
    static constexpr std::array<std::string_view, kLanguageCount> kNames = {
        "English", "简体中文", "日本語", "繁體中文", "Français", "Deutsch"};
    return kNames[index_of(language)];
}

UiLanguage language_for_menu_index(int index) {
    if (index < 0) index = 0;
    if (index >= static_cast<int>(kLanguageMenuOrder.size())) return UiLanguage::English;
    return kLanguageMenuOrder[static_cast<std::size_t>(index)];
}

int menu_index_for_language(UiLanguage language) {
    for (std::size_t i = 0; i < kLanguageMenuOrder.size(); ++i) {
        if (kLanguageMenuOrder[i] == language) return static_cast<int>(i);
    }
    return 0;
}

UiLanguage language_for_display_name(std::string_view name) {
    for (auto language : kLanguageMenuOrder) {
        if (language_display_name(language) == name) return language;
    }
    return UiLanguage::English;
}

std::string_view ui_font_family(UiLanguage language) {
    switch (language) {
        case UiLanguage::SimplifiedChinese:
        case UiLanguage::TraditionalChinese: return "Microsoft YaHei UI";
        case UiLanguage::Japanese: return "Yu Gothic UI";
        case UiLanguage::English:
        case UiLanguage::French:
        case UiLanguage::German: break;
    }
    return "Segoe UI";
}

ScreenSessionTexts screen_session_texts(UiLanguage language) {
    switch (language) {
        case UiLanguage::SimplifiedChinese: return {"共享本机屏幕…", "结束屏幕共享", "打开远程屏幕…"};
        case UiLanguage::Japanese: return {"画面を共有…", "画面共有を終了", "リモート画面を開く…"};
        case UiLanguage::TraditionalChinese: return {"共享本機螢幕…", "結束螢幕共享", "開啟遠端螢幕…"};
        case UiLanguage::French: return {"Partager mon écran…", "Arrêter le partage d’écran", "Ouvrir un écran distant…"};
        case UiLanguage::German: return {"Bildschirm freigeben…", "Bildschirmfreigabe beenden", "Remote-Bildschirm öffnen…"};
        case UiLanguage::English: break;
    }
    return {"Share this screen…", "Stop screen session", "Open remote screen…"};
}

}  // namespace korvane::glent_app
