#include "updater/fetch.hpp"

#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>

#include <fmt/format.h>

#include "logging.hpp"
#include "util/text.hpp"
#include "util/utf8.hpp"

#ifndef KORVANE_UPDATE_PRIMARY_HOST
#define KORVANE_UPDATE_PRIMARY_HOST "update.korvane.invalid"
#endif
#ifndef KORVANE_UPDATE_FALLBACK_HOST
#define KORVANE_UPDATE_FALLBACK_HOST "update-mirror.korvane.invalid"
#endif

namespace korvane::updater {

namespace {

constexpr std::string_view kLogTarget = "korvane::updater";

std::string program_name() { return std::string(kCurlProgram); }

// Text of a start failure as the system reports it, without the runner's own "cannot start" prefix.
std::string start_error_text(const Error& e) {
    if (e.os_code) return fmt::format("{} (os error {})", std::strerror(*e.os_code), *e.os_code);
    return e.text;
}

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct BodySink {
    std::string body;
    std::size_t limit = 0;
    bool over_limit = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const std::size_t n = size * count;
    if (sink->body.size() + n > sink->limit) {
        sink->over_limit = true;
        return 0;  // ends the transfer with a write error
    }
    sink->body.append(data, n);
    return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::stop_token*>(user)->stop_requested() ? 1 : 0;  // non-zero aborts
}

struct EasyHandle {
    CURL* h = curl_easy_init();
    ~EasyHandle() {
        if (h) curl_easy_cleanup(h);
    }
};

}  // namespace

FetchSettings fetch_settings_from_env() {
    FetchSettings s;
    if (const char* urls = std::getenv("KORVANE_UPDATE_URLS"); urls && !is_blank(urls)) {
        std::istringstream in{std::string(urls)};
        for (std::string u; in >> u;) s.urls.push_back(u);
    } else {
        s.urls = {fmt::format("https://{}{}", KORVANE_UPDATE_PRIMARY_HOST, kUpdatePath),
                  fmt::format("https://{}{}", KORVANE_UPDATE_FALLBACK_HOST, kUpdatePath)};
    }
    if (const char* ca = std::getenv("KORVANE_UPDATE_CA_FILE"); ca && *ca) s.ca_file = std::filesystem::path(ca);
    return s;
}

std::vector<std::string> curl_arguments(const std::string& url, const std::optional<std::filesystem::path>& ca_file) {
    // -L alone would follow a redirect to plain HTTP; --proto-redir keeps every hop on HTTPS.
    std::vector<std::string> args{"-L", "--silent", "--show-error", "--max-time", "12",
                                  "--proto", "=https", "--proto-redir", "=https"};
    if (ca_file) {
        args.push_back("--cacert");
        args.push_back(ca_file->string());
    }
    args.push_back(url);
    return args;
}

Result<std::string> fetch_with_system_curl(const std::string& url, const std::optional<std::filesystem::path>& ca_file,
                                           const std::function<Result<process::Output>(const process::Command&)>& run,
                                           std::stop_token stop) {
    process::Command cmd = process::hidden_command(program_name());
    cmd.args = curl_arguments(url, ca_file);
    cmd.stop = std::move(stop);
    auto out = run(cmd);
    if (!out) return fail(fmt::format("failed to start {}: {}", kCurlProgram, start_error_text(out.error())));
    if (!out->status.success()) {
        std::string err(trim(process::lossy_utf8(out->stderr_bytes)));
        if (err.empty()) err = fmt::format("{} exited with {}", kCurlProgram, out->status.display());
        return fail(err);
    }
    if (!valid_utf8(out->stdout_bytes)) {
        return fail(fmt::format("{} returned non-UTF8 data: stream did not contain valid UTF-8", kCurlProgram));
    }
    return std::move(out->stdout_bytes);
}

Result<std::string> https_get(const std::string& url, const HttpsOptions& options) {
    init_curl_once();
    EasyHandle easy;
    if (!easy.h) return fail("update request failed: cannot create an HTTP client");
    CURL* h = easy.h;
    BodySink sink;
    sink.limit = options.max_body;
    char errbuf[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, options.max_redirects);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.time_limit.count()));
    // Signals would reach whichever thread the process picked; the check runs on a thread of its own.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Korvane/1.0.9");
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    if (options.stop.stop_possible()) {
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &options.stop);
    }
    std::string ca;
    if (options.ca_file) {
        ca = options.ca_file->string();
        curl_easy_setopt(h, CURLOPT_CAINFO, ca.c_str());
        curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    }
    const CURLcode rc = curl_easy_perform(h);
    if (rc == CURLE_ABORTED_BY_CALLBACK) return fail(std::string(kFetchStoppedText));
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) return fail(fmt::format("update request failed: HTTP status {} for url ({})", status, url));
    if (sink.over_limit) {
        return fail(fmt::format("update response read failed: the body is larger than {} bytes", options.max_body));
    }
    if (rc != CURLE_OK) {
        std::string detail = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
        return fail(fmt::format("update request failed: {}", trim(detail)));
    }
    return process::lossy_utf8(sink.body);
}

FetchDeps real_fetch_deps() {
    return FetchDeps{
        [](const process::Command& c) { return process::run(c); },
        [](const std::string& url, const HttpsOptions& o) { return https_get(url, o); },
    };
}

Result<std::string> fetch_update_body(const FetchSettings& settings, const FetchDeps& deps, std::stop_token stop) {
    std::vector<std::string> failures;
    for (std::size_t i = 0; i < settings.urls.size(); ++i) {
        if (stop.stop_requested()) return fail(std::string(kFetchStoppedText));
        const std::string& url = settings.urls[i];
        if (i > 0) logging::warn(kLogTarget, "[update] trying fallback update URL: {}", url);
        auto body = fetch_with_system_curl(url, settings.ca_file, deps.run_process, stop);
        if (body) return body;
        if (stop.stop_requested()) return fail(std::string(kFetchStoppedText));
        const std::string curl_error = body.error().text;
        logging::warn(kLogTarget,
                      "[update] system curl fetch failed; trying built-in HTTP fallback url={} error={}", url,
                      curl_error);
        HttpsOptions options;
        options.ca_file = settings.ca_file;
        options.stop = stop;
        auto fallback = deps.https_get(url, options);
        if (fallback) return fallback;
        if (stop.stop_requested()) return fail(std::string(kFetchStoppedText));
        const std::string error =
            fmt::format("{}; built-in HTTP fallback failed: {}", curl_error, fallback.error().text);
        logging::warn(kLogTarget, "[update] update URL failed url={} error={}", url, error);
        failures.push_back(fmt::format("{}: {}", url, error));
    }
    std::string joined;
    for (std::size_t i = 0; i < failures.size(); ++i) {
        if (i) joined += " | ";
        joined += failures[i];
    }
    return fail("all update URLs failed: " + joined);
}

}  // namespace korvane::updater
