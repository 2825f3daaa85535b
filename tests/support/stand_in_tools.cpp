#include "stand_in_tools.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace korvane::test {

namespace fs = std::filesystem;

StandInTools::StandInTools(EnvGuard& env, const fs::path& dir)
    : env_(env), log_(dir / "tool-calls.log"), state_(dir / "tool-state") {
    fs::create_directories(state_);
    const char* path = std::getenv("PATH");
    env_.set("PATH", tools_dir().string() + ":" + (path ? path : "/usr/bin:/bin"));
    env_.set("KORVANE_TOOL_LOG", log_.string());
    env_.set("KORVANE_TOOL_STATE", state_.string());
    env_.set("KORVANE_TOOL_NOT_ELEVATED", std::nullopt);
    env_.set("KORVANE_TOOL_FAIL", std::nullopt);
    env_.set("KORVANE_SIM_ELEVATED", std::nullopt);
    for (const char* v : {"KORVANE_CURL_EXIT", "KORVANE_CURL_BODY_FILE", "KORVANE_CURL_STDERR"}) env_.set(v, std::nullopt);
}

fs::path StandInTools::tools_dir() { return fs::path(KORVANE_SOURCE_DIR) / "tests" / "tools"; }

std::vector<std::vector<std::string>> StandInTools::calls() const {
    std::vector<std::vector<std::string>> out;
    std::ifstream in(log_);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> call;
        std::stringstream fields(line);
        std::string f;
        while (std::getline(fields, f, '\t')) call.push_back(f);
        out.push_back(std::move(call));
    }
    return out;
}

std::vector<std::vector<std::string>> StandInTools::calls_of(const std::string& tool, const std::string& verb) const {
    std::vector<std::vector<std::string>> out;
    for (auto& c : calls()) {
        if (c.empty() || c[0] != tool) continue;
        // netsh's verb is its third argument ("advfirewall firewall add"); the others' their first.
        std::size_t at = tool == "netsh" ? 3 : 1;
        if (!verb.empty() && (c.size() <= at || c[at] != verb)) continue;
        out.push_back(c);
    }
    return out;
}

void StandInTools::clear_calls() {
    std::error_code ec;
    fs::remove(log_, ec);
}

void StandInTools::set_not_elevated(bool on) {
    env_.set("KORVANE_TOOL_NOT_ELEVATED", on ? std::optional<std::string>("1") : std::nullopt);
}

void StandInTools::set_failures(const std::string& words) { env_.set("KORVANE_TOOL_FAIL", words); }

void StandInTools::put_rule(const std::string& name, const std::vector<std::string>& fields) {
    fs::create_directories(state_ / "netsh");
    std::ofstream out(state_ / "netsh" / name);
    for (auto& f : fields) out << f << "\n";
}

bool StandInTools::has_rule(const std::string& name) const { return fs::exists(state_ / "netsh" / name); }

fs::path StandInTools::task_definition(const std::string& task) const { return state_ / "tasks" / (task + ".xml"); }

process::Output run_in_own_netns(const fs::path& program, const std::vector<std::string>& args) {
    process::Command c;
    c.program = (StandInTools::tools_dir() / "in-netns").string();
    c.args = {program.string()};
    c.args.insert(c.args.end(), args.begin(), args.end());
    c.timeout = std::chrono::seconds(60);
    auto out = process::run(c);
    EXPECT_TRUE(out) << out.error().text;
    return out ? *out : process::Output{};
}

void prepare_real_core(EnvGuard& env, StandInTools& tools, const std::filesystem::path& program) {
    env.set("KORVANE_LOG", "info");
    env.set("KORVANE_LOG_STYLE", "never");
    env.set("KORVANE_WORKER_THREADS", "2");
    for (const char* name : {"Korvane Inbound", "Korvane Outbound"}) tools.put_rule(name, {"program=" + program.string()});
    tools.put_rule("Korvane TCP 19877", {"localport=19877"});
    tools.put_rule("Korvane Discovery UDP 19876", {"localport=19876"});
}

}  // namespace korvane::test
