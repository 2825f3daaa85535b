#include "logging.hpp"

#include <gtest/gtest.h>

#include "test_env.hpp"

namespace korvane::logging {
namespace {

TEST(LogFilter, DirectivesPickTheLongestMatchingTarget) {
    auto f = parse_filter("warn,korvane::net=debug,korvane::net::bulk=off");
    struct Case {
        const char* target;
        Level level;
    };
    const Case cases[] = {
        {"korvane::core", Level::Warn},
        {"korvane::net", Level::Debug},
        {"korvane::net::handshake", Level::Debug},
        {"korvane::net::bulk", Level::Off},
        {"other", Level::Warn},
    };
    for (const auto& c : cases) EXPECT_EQ(f.level_for(c.target), c.level) << c.target;
}

TEST(LogFilter, BareTargetsBadLevelsAndEmptySpecs) {
    auto f = parse_filter(" korvane::input , korvane::clipboard=loud ");
    EXPECT_EQ(f.level_for("korvane::input"), Level::Trace);
    EXPECT_EQ(f.level_for("korvane::clipboard"), Level::Off);  // unknown level skipped, nothing else matches
    EXPECT_EQ(parse_filter("").level_for("korvane"), Level::Error);
    EXPECT_EQ(parse_filter("INFO").level_for("korvane"), Level::Info);
}

TEST(LogStyle, UnknownStylesCountAsAuto) {
    EXPECT_EQ(parse_style("always"), Style::Always);
    EXPECT_EQ(parse_style("never"), Style::Never);
    EXPECT_EQ(parse_style("auto"), Style::Auto);
    EXPECT_EQ(parse_style("sometimes"), Style::Auto);
}

TEST(Logger, CaptureSeesFormattedRecordsWithTargets) {
    test::LogRecorder rec(Level::Info);
    info("korvane::core_ipc", "[core:ipc] applied {} commands", 3);
    debug("korvane::core_ipc", "[core:ipc] hidden");
    auto r = rec.records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].target, "korvane::core_ipc");
    EXPECT_EQ(r[0].message, "[core:ipc] applied 3 commands");
    EXPECT_EQ(r[0].level, Level::Info);
}

TEST(Logger, InstallingTwiceIsAProgrammingError) {
    install("off", Style::Never);
    EXPECT_TRUE(installed());
    EXPECT_THROW(install("warn", Style::Never), std::logic_error);
}

}  // namespace
}  // namespace korvane::logging
