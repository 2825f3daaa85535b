#include "logging.hpp"

#include "util/text.hpp"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace korvane::logging {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Lock order: the capture mutex is taken alone; the spdlog logger has its own internal lock.
struct State {
    std::atomic<bool> claimed{false};    // the one install has begun
    std::atomic<bool> installed{false};  // the filter and the logger are ready for other threads
    Filter filter;
    std::shared_ptr<spdlog::logger> logger;
    std::mutex capture_mu;
    std::map<int, std::pair<Sink, Level>> captures;
    int next_capture = 0;
    std::atomic<int> capture_count{0};
};

State& state() {
    static State s;
    return s;
}

spdlog::level::level_enum to_spdlog(Level l) {
    switch (l) {
        case Level::Trace: return spdlog::level::trace;
        case Level::Debug: return spdlog::level::debug;
        case Level::Info: return spdlog::level::info;
        case Level::Warn: return spdlog::level::warn;
        case Level::Error: return spdlog::level::err;
        case Level::Off: return spdlog::level::off;
    }
    return spdlog::level::off;
}

const char* env_or_null(const char* name) { return std::getenv(name); }

}  // namespace

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Trace: return "TRACE";
        case Level::Debug: return "DEBUG";
        case Level::Info: return "INFO";
        case Level::Warn: return "WARN";
        case Level::Error: return "ERROR";
        case Level::Off: return "OFF";
    }
    return "?";
}

std::optional<Level> parse_level(std::string_view text) {
    auto t = lower(trim(text));
    if (t == "trace") return Level::Trace;
    if (t == "debug") return Level::Debug;
    if (t == "info") return Level::Info;
    if (t == "warn" || t == "warning") return Level::Warn;
    if (t == "error") return Level::Error;
    if (t == "off" || t == "none") return Level::Off;
    return std::nullopt;
}

Level Filter::level_for(std::string_view target) const {
    const Directive* best = nullptr;
    for (const auto& d : directives) {
        if (target.substr(0, d.target.size()) != d.target) continue;
        if (!best || d.target.size() >= best->target.size()) best = &d;
    }
    if (best) return best->level;
    // An empty filter lets errors through, as an unset level would; a filter that names only other
    // targets keeps this one quiet.
    return directives.empty() ? Level::Error : Level::Off;
}

Filter parse_filter(std::string_view spec) {
    Filter f;
    while (!spec.empty()) {
        auto comma = spec.find(',');
        auto part = trim(spec.substr(0, comma));
        spec = comma == std::string_view::npos ? std::string_view{} : spec.substr(comma + 1);
        if (part.empty()) continue;
        auto eq = part.find('=');
        if (eq == std::string_view::npos) {
            if (auto lvl = parse_level(part)) {
                f.directives.push_back({"", *lvl});
            } else {
                f.directives.push_back({std::string(part), Level::Trace});
            }
            continue;
        }
        auto target = trim(part.substr(0, eq));
        auto lvl = parse_level(part.substr(eq + 1));
        if (!lvl) continue;
        f.directives.push_back({std::string(target), *lvl});
    }
    return f;
}

Style parse_style(std::string_view text) {
    auto t = lower(trim(text));
    if (t == "always") return Style::Always;
    if (t == "never") return Style::Never;
    return Style::Auto;
}

void install() {
    const char* spec = env_or_null("KORVANE_LOG");
    const char* style = env_or_null("KORVANE_LOG_STYLE");
    install(spec ? spec : "warn", parse_style(style ? style : "auto"));
}

void install(std::string_view filter_spec, Style style) {
    auto& s = state();
    bool expected = false;
    if (!s.claimed.compare_exchange_strong(expected, true)) {
        throw std::logic_error("the process logger is already installed");
    }
    s.filter = parse_filter(filter_spec);
    auto mode = style == Style::Always ? spdlog::color_mode::always
              : style == Style::Never  ? spdlog::color_mode::never
                                       : spdlog::color_mode::automatic;
    auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(mode);
    s.logger = std::make_shared<spdlog::logger>("korvane", std::move(sink));
    s.logger->set_pattern("%Y-%m-%dT%H:%M:%S.%eZ %^%-5l%$ %v", spdlog::pattern_time_type::utc);
    s.logger->set_level(spdlog::level::trace);
    s.logger->flush_on(spdlog::level::trace);
    s.installed.store(true, std::memory_order_release);
}

bool installed() { return state().installed.load(); }

Capture::Capture(Sink sink, Level min_level) {
    auto& s = state();
    std::lock_guard lock(s.capture_mu);
    id_ = s.next_capture++;
    s.captures.emplace(id_, std::make_pair(std::move(sink), min_level));
    s.capture_count.fetch_add(1);
}

Capture::~Capture() {
    auto& s = state();
    std::lock_guard lock(s.capture_mu);
    s.captures.erase(id_);
    s.capture_count.fetch_sub(1);
}

bool enabled(Level level, std::string_view target) {
    auto& s = state();
    if (s.capture_count.load(std::memory_order_relaxed) > 0) return true;
    if (!s.installed.load(std::memory_order_acquire)) return false;
    return level >= s.filter.level_for(target) && level != Level::Off;
}

void flush_all() {
    auto& s = state();
    if (s.installed.load(std::memory_order_acquire)) s.logger->flush();
}

void write(Level level, std::string_view target, std::string_view message) {
    auto& s = state();
    if (s.capture_count.load(std::memory_order_relaxed) > 0) {
        std::lock_guard lock(s.capture_mu);
        for (auto& [id, cap] : s.captures) {
            if (level >= cap.second) cap.first(level, target, message);
        }
    }
    if (s.installed.load(std::memory_order_acquire) && level >= s.filter.level_for(target) &&
        level != Level::Off) {
        s.logger->log(to_spdlog(level), "{}: {}", target, message);
    }
}

}  // namespace korvane::logging
