#pragma once
// The process logger of both programs: records to standard error, filtered per target by KORVANE_LOG
// ("warn,korvane::net=debug"; default "warn"), coloured per KORVANE_LOG_STYLE (auto, always, never).
// Each record carries its module path as target ("korvane::core_ipc").
#include <fmt/format.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::logging {

enum class Level { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4, Off = 5 };

std::string_view level_name(Level level);
std::optional<Level> parse_level(std::string_view text);

// One directive of the filter: records of targets that begin with `target` (all targets when empty)
// pass at `level` and above. The longest matching target wins.
struct Directive {
    std::string target;
    Level level;
};

struct Filter {
    std::vector<Directive> directives;
    Level level_for(std::string_view target) const;
};

// "warn,korvane::net=debug" -> directives. Unknown levels in a `target=level` pair are skipped;
// a bare word that is not a level names a target at every level (Trace).
Filter parse_filter(std::string_view spec);

enum class Style { Auto, Always, Never };
Style parse_style(std::string_view text);  // anything else is Auto

// Installs the logger from the environment. Calling it a second time in one process is a programming
// error and throws std::logic_error.
void install();
// As install(), from explicit values (tests, and the GUI which passes its own environment).
void install(std::string_view filter_spec, Style style);
bool installed();

// Records seen by a capture reach it whatever the installed filter says, at `min_level` and above.
// Tests use it to check log lines; the callback runs on the logging thread, under the capture lock.
using Sink = std::function<void(Level, std::string_view target, std::string_view message)>;
class Capture {
public:
    explicit Capture(Sink sink, Level min_level = Level::Trace);
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

private:
    int id_;
};

bool enabled(Level level, std::string_view target);
// Writes out what the installed logger holds (before the process ends without unwinding).
void flush_all();
void write(Level level, std::string_view target, std::string_view message);

template <class... Args>
void log(Level level, std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
    if (!enabled(level, target)) return;
    write(level, target, fmt::format(f, std::forward<Args>(args)...));
}

template <class... Args>
void trace(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
    log(Level::Trace, target, f, std::forward<Args>(args)...);
}
template <class... Args>
void debug(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
    log(Level::Debug, target, f, std::forward<Args>(args)...);
}
template <class... Args>
void info(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
    log(Level::Info, target, f, std::forward<Args>(args)...);
}
template <class... Args>
void warn(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
    log(Level::Warn, target, f, std::forward<Args>(args)...);
}
template <class... Args>
void error(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
    log(Level::Error, target, f, std::forward<Args>(args)...);
}

}  // namespace korvane::logging

// Log calls read `korvane::logging::info(kTarget, "[core] ...")`; modules keep their target in a
// `constexpr std::string_view kLogTarget`.
