#include "win/system_rules/texts.hpp"

#include <array>

namespace korvane::system_rules {

namespace {

constexpr std::size_t kLanguages = 6;  // English, Simplified Chinese, Japanese, Traditional Chinese, French, German

// Rows in the order of Text; columns in the order of UiLanguage.
constexpr std::array<std::array<std::string_view, kLanguages>, 10> kTexts = {{
    // PathUnknown
    {{
        "Cannot locate application path",
        "无法定位程序路径",
        "アプリのパスを特定できません",
        "無法定位程式路徑",
        "Impossible de trouver le chemin de l’application",
        "Programmpfad konnte nicht ermittelt werden",
    }},
    // PathUnreadable
    {{
        "Cannot read the current application path, so Windows firewall rules cannot be checked. ({})",
        "无法读取当前程序路径，不能检查 Windows 防火墙规则。({})",
        "現在のアプリパスを読み取れないため、Windowsファイアウォール規則を確認できません。({})",
        "無法讀取目前程式路徑，不能檢查 Windows 防火牆規則。({})",
        "Impossible de lire le chemin de l’application ; les règles du pare-feu Windows ne peuvent pas être vérifiées. ({})",
        "Der aktuelle Programmpfad kann nicht gelesen werden; Windows-Firewall-Regeln können nicht geprüft werden. ({})",
    }},
    // CheckFailed
    {{
        "Failed to call netsh to check rule {}. ({})",
        "无法调用 netsh 检查规则 {}。({})",
        "netshで規則 {} を確認できませんでした。({})",
        "無法呼叫 netsh 檢查規則 {}。({})",
        "Impossible d’appeler netsh pour vérifier la règle {}. ({})",
        "netsh konnte Regel {} nicht prüfen. ({})",
    }},
    // ProgramRuleWriteFailed
    {{
        "Failed to write Windows firewall program rule. ({})",
        "写入 Windows 防火墙程序规则失败。({})",
        "Windowsファイアウォールのプログラム規則を書き込めませんでした。({})",
        "寫入 Windows 防火牆程式規則失敗。({})",
        "Échec de l’écriture de la règle d’application du pare-feu Windows. ({})",
        "Windows-Firewall-Programmregel konnte nicht geschrieben werden. ({})",
    }},
    // PortRuleWriteFailed
    {{
        "Failed to write Windows firewall port rule. ({})",
        "写入 Windows 防火墙端口规则失败。({})",
        "Windowsファイアウォールのポート規則を書き込めませんでした。({})",
        "寫入 Windows 防火牆連接埠規則失敗。({})",
        "Échec de l’écriture de la règle de port du pare-feu Windows. ({})",
        "Windows-Firewall-Portregel konnte nicht geschrieben werden. ({})",
    }},
    // RuleConfigFailed
    {{
        "Rule {} configuration failed. ",
        "规则 {} 配置失败。",
        "規則 {} の設定に失敗しました。",
        "規則 {} 設定失敗。",
        "La configuration de la règle {} a échoué. ",
        "Regel {} konnte nicht konfiguriert werden. ",
    }},
    // RuleOutput
    {{
        "Output: {}. ",
        "输出：{}。",
        "出力: {}。",
        "輸出：{}。",
        "Sortie : {}. ",
        "Ausgabe: {}. ",
    }},
    // RuleError
    {{
        "Error: {}. ",
        "错误：{}。",
        "エラー: {}。",
        "錯誤：{}。",
        "Erreur : {}. ",
        "Fehler: {}. ",
    }},
    // MayBeBlocking
    {{
        "Windows firewall may be blocking Korvane",
        "Windows 防火墙可能阻止 Korvane",
        "WindowsファイアウォールがKorvaneをブロックしている可能性があります",
        "Windows 防火牆可能阻擋 Korvane",
        "Le pare-feu Windows peut bloquer Korvane",
        "Windows-Firewall blockiert möglicherweise Korvane",
    }},
    // RulesChecked
    {{
        "Windows firewall rules checked",
        "已检查 Windows 防火墙规则",
        "Windowsファイアウォール規則を確認しました",
        "已檢查 Windows 防火牆規則",
        "Règles de pare-feu Windows vérifiées",
        "Windows-Firewall-Regeln geprüft",
    }},
}};

}  // namespace

std::string_view text_template(Text text, config::UiLanguage language) {
    auto column = static_cast<std::size_t>(language);
    if (column >= kLanguages) column = 0;
    return kTexts[static_cast<std::size_t>(text)][column];
}

std::string format_text(Text text, config::UiLanguage language, std::initializer_list<std::string_view> values) {
    std::string_view t = text_template(text, language);
    std::string out;
    auto next = values.begin();
    for (;;) {
        auto slot = t.find("{}");
        if (slot == std::string_view::npos || next == values.end()) {
            out += t;
            return out;
        }
        out += t.substr(0, slot);
        out += *next++;
        t.remove_prefix(slot + 2);
    }
}

}  // namespace korvane::system_rules
