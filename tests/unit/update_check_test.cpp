// The update check's rules on their own: versions, manifests, the notes' language, the state file,
// the weekly limit and the release-note transforms. Fetches are fakes here; the real clients are
// tested against a loopback server elsewhere.
#include <gtest/gtest.h>

#include <fstream>

#include "updater/check.hpp"
#include "updater/manifest.hpp"
#include "updater/release_notes.hpp"
#include "updater/update_state.hpp"
#include "updater/version.hpp"
#include "test_env.hpp"

namespace korvane::updater {
namespace {

using config::UiLanguage;
using Numbers = std::vector<std::uint64_t>;

TEST(UpdateVersion, DigitRunsInOrder) {
    EXPECT_EQ(parse_version("v1.10.2-beta3"), (Numbers{1, 10, 2, 3}));
    EXPECT_EQ(parse_version("no digits"), Numbers{});
    EXPECT_EQ(parse_version("1.99999999999999999999999.2"), (Numbers{1, 2})) << "a run too large is left out";
    EXPECT_EQ(parse_version("18446744073709551615"), (Numbers{18446744073709551615ull}));
}

TEST(UpdateVersion, NewerThanThisBuild) {
    const struct {
        const char* offered;
        bool newer;
    } cases[] = {
        {"1.0.10", true}, {"1.1", true},    {"2", true},     {"1.0.9.1", true},
        {"1.0.9", false}, {"1.0.9.0", false}, {"v1.0.9", false}, {"1.0.8", false},
        {"0.9.99", false}, {"", false},     {"beta", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(version_newer(parse_version(c.offered), parse_version(kOwnVersion)), c.newer) << c.offered;
    }
}

TEST(UpdateManifest, ReadsTheSixKeysAndSkipsOthers) {
    auto m = parse_manifest(R"({"ver":"1.0.10","text":{"en":"Notes","ZH_Hant":"說明"},"url":"https://x/",
        "height":300,"force":true,"use_browser":false,"extra":{"deep":[1,{"ver":null}]},"more":null})");
    ASSERT_TRUE(m) << m.error().text;
    EXPECT_EQ(m->ver, "1.0.10");
    EXPECT_EQ(m->url, "https://x/");
    EXPECT_EQ(m->height, 300u);
    EXPECT_TRUE(m->force);
    EXPECT_FALSE(m->use_browser);
    ASSERT_TRUE(m->text && std::holds_alternative<LanguageMap>(*m->text));
    EXPECT_EQ(std::get<LanguageMap>(*m->text).size(), 2u);

    auto empty = parse_manifest(R"({"ver":null,"text":null,"url":null,"height":null,"height2":1.5})");
    ASSERT_TRUE(empty) << empty.error().text;
    EXPECT_FALSE(empty->ver || empty->text || empty->url || empty->height);
    EXPECT_FALSE(empty->force || empty->use_browser);
    EXPECT_EQ(parse_manifest(R"({"height":4294967295})")->height, 4294967295u);
    EXPECT_EQ(parse_manifest(R"({"text":"one text"})")->text, LocalizedText(std::string("one text")));
}

TEST(UpdateManifest, RefusesWhatIsNotAManifest) {
    const struct {
        const char* body;
        const char* error_part;
    } cases[] = {
        {R"({"height":-1})", "height"},
        {R"({"height":4294967296})", "height"},
        {R"({"height":1.5})", "height"},
        {R"({"height":"300"})", "height"},
        {R"({"force":null})", "force"},
        {R"({"use_browser":null})", "use_browser"},
        {R"({"force":"yes"})", "force"},
        {R"({"ver":"1","ver":"2"})", "duplicate field `ver`"},
        {R"({"url":"a","force":false,"url":"b"})", "duplicate field `url`"},
        {R"({"ver":1})", "ver"},
        {R"({"url":[]})", "url"},
        {R"({"text":5})", "untagged enum LocalizedText"},
        {R"({"text":["a"]})", "untagged enum LocalizedText"},
        {R"({"text":{"en":5}})", "untagged enum LocalizedText"},
        {R"({"text":{"en":null}})", "untagged enum LocalizedText"},
        {R"({"text":{"en":{"a":"b"}}})", "untagged enum LocalizedText"},
        {R"([])", "expected struct UpdateManifest"},
        {R"("1.0.10")", "expected struct UpdateManifest"},
        {"<html><body>502 Bad Gateway</body></html>", "parse error"},
        {R"({"ver":"1.0.10"} trailing)", "parse error"},
        {"", "parse error"},
    };
    for (const auto& c : cases) {
        auto m = parse_manifest(c.body);
        ASSERT_FALSE(m) << c.body;
        EXPECT_NE(m.error().text.find(c.error_part), std::string::npos) << c.body << " -> " << m.error().text;
    }
}

TEST(UpdateNotes, PicksTheLanguageByNormalisedKey) {
    const LanguageMap map{{" EN ", "english"}, {"zh_CN", "简体"}, {"ZH_Hant", "繁體"}, {"de-DE", "deutsch"}};
    EXPECT_EQ(pick_localized_text(map, UiLanguage::English), "english");
    EXPECT_EQ(pick_localized_text(map, UiLanguage::SimplifiedChinese), "简体");
    EXPECT_EQ(pick_localized_text(map, UiLanguage::TraditionalChinese), "繁體");
    EXPECT_EQ(pick_localized_text(map, UiLanguage::German), "deutsch");
    EXPECT_EQ(pick_localized_text(map, UiLanguage::French), "english") << "English next";
    EXPECT_EQ(pick_localized_text({{"zh_hant", "only"}}, UiLanguage::TraditionalChinese), "only");
    EXPECT_EQ(pick_localized_text({{"zh-mo", "macau"}, {"zh", "zh"}}, UiLanguage::TraditionalChinese), "macau");
    EXPECT_EQ(pick_localized_text({{"en-us", "us"}}, UiLanguage::Japanese), "us");
    EXPECT_EQ(pick_localized_text({{"pt", "outro"}}, UiLanguage::Japanese), "outro") << "some entry";
    EXPECT_EQ(pick_localized_text({}, UiLanguage::Japanese), "");
}

TEST(UpdateState, RoundTripsAndReadsDamageAsDefault) {
    test::TempDir dir;
    const auto path = dir / "sub" / "update_state.bin";
    EXPECT_EQ(load_update_state(path), UpdateState{}) << "missing";

    ASSERT_TRUE(save_update_state(path, UpdateState{1234, std::nullopt}));
    EXPECT_EQ(std::filesystem::file_size(path), 17u);
    ASSERT_TRUE(save_update_state(path, UpdateState{(u128(1) << 100) + 5, "1.0.10"}));
    EXPECT_EQ(std::filesystem::file_size(path), 25u + 6u);
    EXPECT_EQ(load_update_state(path), (UpdateState{(u128(1) << 100) + 5, "1.0.10"}));

    remember_dismissed_version(path, " 2.0 ");
    EXPECT_EQ(load_update_state(path).dismissed_version, " 2.0 ") << "kept as given";
    EXPECT_EQ(load_update_state(path).last_check_ms, (u128(1) << 100) + 5);

    for (std::string damaged : {std::string("short"), std::string(16, '\0') + "\x02"}) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
        EXPECT_EQ(load_update_state(path), UpdateState{});
    }
}

// A check with a scripted manifest, clock and state file.
struct CheckRig {
    test::TempDir dir;
    std::filesystem::path state = dir / "update_state.bin";
    u128 now = 1'700'000'000'000;
    Result<std::string> body = std::string(R"({"ver":"1.0.10","url":"https://example.invalid/r"})");
    int fetches = 0;

    CheckOutcome run(bool manual, UiLanguage language = UiLanguage::English) {
        CheckDeps deps;
        deps.fetch_body = [this]() -> Result<std::string> {
            ++fetches;
            return body;
        };
        deps.now_ms = [this] { return now; };
        deps.state_path = state;
        return check_update(manual, language, deps);
    }
};

TEST(UpdateCheck, NoticeFromTheManifest) {
    CheckRig rig;
    rig.body = R"({"ver":" 1.0.10 ","url":" https://x/ ","height":300,"use_browser":true,
                   "text":{"en":"Fixes","ja":"修正"}})";
    auto out = rig.run(false, UiLanguage::Japanese);
    ASSERT_TRUE(std::holds_alternative<UpdateNotice>(out));
    const auto& n = std::get<UpdateNotice>(out);
    EXPECT_EQ(n.version, "1.0.10");
    EXPECT_EQ(n.url, " https://x/ ") << "the url is not trimmed";
    EXPECT_EQ(n.text, "修正");
    EXPECT_EQ(n.height, 300u);
    EXPECT_TRUE(n.use_browser);
    EXPECT_FALSE(n.force);
    ASSERT_TRUE(n.text_map);
    EXPECT_EQ(notice_text_for_language(n, UiLanguage::English), "Fixes");
    EXPECT_EQ(load_update_state(rig.state).last_check_ms, rig.now);
}

TEST(UpdateCheck, ContentRules) {
    const struct {
        const char* body;
        const char* expect;  // "notice:<version>|<text>", "uptodate" or the failure text
    } cases[] = {
        {R"({"ver":"1.0.9","url":"u"})", "uptodate"},
        {R"({"ver":"0.1"})", "uptodate"},  // older and no url: not an error
        {R"({"ver":"  ","url":"u"})", "notice:unknown|A new version is available"},
        {R"({"url":"u","text":"plain"})", "notice:unknown|plain"},
        {R"({"ver":"1.0.10","url":"u","text":{}})", "notice:1.0.10|"},
        {R"({"ver":"1.0.10"})", "update JSON missing url"},
        {R"({"ver":"1.0.10","url":"   "})", "update JSON missing url"},
        {R"({"ver":"1.0.10","url":"u","force":null})", "update JSON parse failed: "},
    };
    for (const auto& c : cases) {
        CheckRig rig;
        rig.body = std::string(c.body);
        auto out = rig.run(true);
        std::string got;
        if (auto* n = std::get_if<UpdateNotice>(&out)) got = "notice:" + n->version + "|" + n->text;
        if (std::holds_alternative<CheckUpToDate>(out)) got = "uptodate";
        if (auto* f = std::get_if<CheckFailed>(&out)) got = f->error;
        EXPECT_EQ(got.substr(0, std::string_view(c.expect).size()), c.expect) << c.body << " -> " << got;
    }
}

TEST(UpdateCheck, ForceDropsTheHeightAndBeatsADismissal) {
    CheckRig rig;
    ASSERT_TRUE(save_update_state(rig.state, UpdateState{0, "1.0.10"}));
    rig.body = R"({"ver":"1.0.10","url":"u","height":300})";
    EXPECT_TRUE(std::holds_alternative<CheckUpToDate>(rig.run(false))) << "dismissed: automatic stays quiet";
    EXPECT_TRUE(std::holds_alternative<UpdateNotice>(rig.run(true))) << "a manual check shows it";
    rig.body = R"({"ver":"1.0.10","url":"u","height":300,"force":true})";
    rig.now += kAutomaticCheckIntervalMs;
    auto out = rig.run(false);
    ASSERT_TRUE(std::holds_alternative<UpdateNotice>(out));
    EXPECT_EQ(std::get<UpdateNotice>(out).height, std::nullopt);
    EXPECT_TRUE(std::get<UpdateNotice>(out).force);
}

TEST(UpdateCheck, WeeklyLimitAndFailuresThatDoNotCount) {
    CheckRig rig;
    const u128 day = 86'400'000;
    ASSERT_TRUE(save_update_state(rig.state, UpdateState{rig.now - 6 * day, std::nullopt}));
    EXPECT_TRUE(std::holds_alternative<CheckSkipped>(rig.run(false)));
    EXPECT_EQ(rig.fetches, 0);
    EXPECT_TRUE(std::holds_alternative<UpdateNotice>(rig.run(true))) << "manual ignores the limit";
    EXPECT_EQ(load_update_state(rig.state).last_check_ms, rig.now);

    // A failed fetch and an unreadable manifest leave the time alone, so the next start checks again.
    const u128 last = rig.now;
    rig.now += 8 * day;
    rig.body = fail("all update URLs failed: x");
    EXPECT_EQ(std::get<CheckFailed>(rig.run(false)).error, "all update URLs failed: x");
    rig.body = std::string("<html>");
    EXPECT_TRUE(std::holds_alternative<CheckFailed>(rig.run(false)));
    EXPECT_EQ(load_update_state(rig.state).last_check_ms, last);
    rig.body = std::string(R"({"ver":"1.0.9"})");
    EXPECT_TRUE(std::holds_alternative<CheckUpToDate>(rig.run(false)));
    EXPECT_EQ(load_update_state(rig.state).last_check_ms, rig.now) << "an up-to-date answer counts";

    // A last check in the future counts as just now.
    ASSERT_TRUE(save_update_state(rig.state, UpdateState{rig.now + 30 * day, std::nullopt}));
    EXPECT_TRUE(std::holds_alternative<CheckSkipped>(rig.run(false)));
}

TEST(UpdateReleaseNotes, TextTransforms) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {R"(See the <a href="https://x/r"><b>page</b></a> now)", "See the [page](https://x/r) now"},
        {R"(<A HREF = 'T' class=x>go</A>)", "[go](T)"},
        {R"(<a href=T>go</a>)", "[go](T)"},
        {R"(x <a href="T">never closed)", "x <a href=\"T\">never closed"},
        {R"(<a name="n">text</a> after)", "<a name=\"n\">text</a> after"},
        {R"(<a href="  ">blank</a>)", "<a href=\"  \">blank</a>"},
        {R"(unclosed <a href="T")", "unclosed <a href=\"T\""},
        {R"(<abbr href="T">A</abbr></a>)", "[A](T)"},
    };
    for (const auto& c : cases) EXPECT_EQ(html_links_to_markdown(c.in), c.out) << c.in;

    const struct {
        const char* in;
        const char* out;
    } text_cases[] = {
        {"one<br>two<BR/>three", "one\ntwo\nthree"},
        {"one<br", "one"},  // kept by the line-break pass, then cut by the tag pass
        {"a<br>b<br c", "a\nb"},
        {"&amp;lt;", "&lt;"},
        {"&lt;b&gt; &quot;q&quot; &#39;s&#39;&nbsp;&unknown;", "<b> \"q\" 's' &unknown;"},
        {"<p>kept</p> text > here", "kept text  here"},
        {"a < b", "a "},
    };
    for (const auto& c : text_cases) EXPECT_EQ(html_fragment_to_text(c.in), c.out) << c.in;
    EXPECT_EQ(strip_html_tags("<i>x</i>>y<z"), "xy");
}

TEST(UpdateReleaseNotes, RenderedHtmlLoadsNothing) {
    auto r = render_release_notes(R"(# New

- **fast** [site](https://x/a?b=1&c=2)
![logo "big"](https://tracker.invalid/p.png) ![](https://tracker.invalid/e.png "titled")
&lt;img src="https://tracker.invalid/q.png"&gt;)");
    EXPECT_NE(r.html.find("<h1>New</h1>"), std::string::npos) << r.html;
    EXPECT_NE(r.html.find("<strong>fast</strong>"), std::string::npos);
    EXPECT_NE(r.html.find("<a href=\"https://x/a?b=1&amp;c=2\">site</a>"), std::string::npos) << r.html;
    EXPECT_EQ(r.html.find("<img"), std::string::npos) << r.html;
    EXPECT_EQ(r.html.find("p.png"), std::string::npos) << r.html;
    EXPECT_EQ(r.html.find("e.png"), std::string::npos) << r.html;
    EXPECT_NE(r.html.find("logo &quot;big&quot;"), std::string::npos) << "the description stays: " << r.html;
    EXPECT_NE(r.html.find("&lt;img"), std::string::npos) << "raw HTML is shown as text";
    EXPECT_NE(r.text.find("<img src="), std::string::npos) << "the plain text keeps the decoded tag";

    EXPECT_EQ(render_release_notes("").html, "");
    EXPECT_EQ(render_release_notes("").text, "");
}

}  // namespace
}  // namespace korvane::updater
