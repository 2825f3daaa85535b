#pragma once
// Fetching update.json: for each location in turn, the system's curl.exe, then the built-in HTTPS
// client. Both speak HTTPS only, redirects included.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "process/process.hpp"
#include "util/error.hpp"

namespace korvane::updater {

inline constexpr std::string_view kCurlProgram = "curl.exe";
inline constexpr std::string_view kUpdatePath = "/update/update.json";

struct FetchSettings {
    std::vector<std::string> urls;  // primary first
    // A CA bundle that both clients trust instead of the system's roots (tests, private mirrors).
    std::optional<std::filesystem::path> ca_file;
};

// The two locations of this build (its primary and fallback hosts with the fixed path), unless
// KORVANE_UPDATE_URLS lists others (separated by white space); KORVANE_UPDATE_CA_FILE names a CA bundle.
FetchSettings fetch_settings_from_env();

// The arguments given to curl.exe for `url`.
std::vector<std::string> curl_arguments(const std::string& url, const std::optional<std::filesystem::path>& ca_file);

// One run of curl.exe: its output as the body, else the error the user reads. A stop request kills it.
Result<std::string> fetch_with_system_curl(const std::string& url, const std::optional<std::filesystem::path>& ca_file,
                                           const std::function<Result<process::Output>(const process::Command&)>& run,
                                           std::stop_token stop = {});

struct HttpsOptions {
    std::chrono::milliseconds time_limit{8000};  // the whole request, redirects and body included
    long max_redirects = 5;
    std::size_t max_body = 1u << 20;
    std::optional<std::filesystem::path> ca_file;
    // A stop request aborts the transfer (libcurl looks at least about once a second).
    std::stop_token stop;
};

// A GET on libcurl. A status of 400 and above is an error, as is a body over the limit.
Result<std::string> https_get(const std::string& url, const HttpsOptions& options);

struct FetchDeps {
    std::function<Result<process::Output>(const process::Command&)> run_process;
    std::function<Result<std::string>(const std::string& url, const HttpsOptions&)> https_get;
};
FetchDeps real_fetch_deps();

inline constexpr std::string_view kFetchStoppedText = "the update check was stopped";

// Tries every location; the first body fetched wins. Fails with every location's error joined, or
// with kFetchStoppedText as soon as `stop` is requested.
Result<std::string> fetch_update_body(const FetchSettings& settings, const FetchDeps& deps, std::stop_token stop = {});

}  // namespace korvane::updater
