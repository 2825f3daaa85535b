#include "updater/check.hpp"

#include "updater/update_state.hpp"
#include "updater/version.hpp"
#include "util/text.hpp"

namespace korvane::updater {

CheckOutcome check_update(bool manual, config::UiLanguage language, const CheckDeps& deps) {
    if (!manual) {
        const UpdateState state = load_update_state(deps.state_path);
        const u128 now = deps.now_ms();
        const u128 since = now > state.last_check_ms ? now - state.last_check_ms : 0;
        if (since < kAutomaticCheckIntervalMs) return CheckSkipped{};
    }

    auto body = deps.fetch_body();
    if (!body) return CheckFailed{body.error().text};
    auto manifest = parse_manifest(*body);
    if (!manifest) return CheckFailed{"update JSON parse failed: " + manifest.error().text};

    UpdateState state = load_update_state(deps.state_path);
    state.last_check_ms = deps.now_ms();
    (void)save_update_state(deps.state_path, state);

    const UpdateManifest& m = *manifest;
    const std::string version = m.ver ? std::string(trim(*m.ver)) : std::string();
    if (!version.empty()) {
        if (!version_newer(parse_version(version), parse_version(kOwnVersion))) return CheckUpToDate{};
        if (!manual && state.dismissed_version == version && !m.force) return CheckUpToDate{};
    }
    if (!m.url || is_blank(*m.url)) return CheckFailed{"update JSON missing url"};

    UpdateNotice notice;
    notice.version = version.empty() ? "unknown" : version;
    if (!m.text) {
        notice.text = default_update_text(language);
    } else if (const auto* s = std::get_if<std::string>(&*m.text)) {
        notice.text = *s;
    } else {
        const auto& map = std::get<LanguageMap>(*m.text);
        notice.text = pick_localized_text(map, language);
        notice.text_map = map;
    }
    notice.url = *m.url;
    notice.height = m.force ? std::nullopt : m.height;
    notice.force = m.force;
    notice.use_browser = m.use_browser;
    return notice;
}

std::string notice_text_for_language(const UpdateNotice& notice, config::UiLanguage language) {
    if (notice.text_map) {
        std::string picked = pick_localized_text(*notice.text_map, language);
        if (!is_blank(picked)) return picked;
    }
    return notice.text;
}

}  // namespace korvane::updater
