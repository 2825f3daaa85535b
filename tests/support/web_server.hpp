#pragma once
// A web server on 127.0.0.1 for tests (tests/tools/web-server), over HTTPS with a certificate from a
// test CA made for the test. Nothing is committed: the keys are generated into the test's folder.
#include <filesystem>
#include <optional>
#include <string>

namespace korvane::test {

// A CA and a server certificate for 127.0.0.1 and localhost, signed by it, made with openssl.
struct TestCertificates {
    std::filesystem::path ca;  // what a client trusts
    std::filesystem::path cert;
    std::filesystem::path key;
};
// Fails the test (and returns none) when openssl cannot make them.
std::optional<TestCertificates> make_test_certificates(const std::filesystem::path& dir);

class WebServer {
public:
    // Serves `root` (see tests/tools/web-server for the .status and .redirect files), over HTTPS
    // when `certs` is given.
    WebServer(std::filesystem::path root, const std::optional<TestCertificates>& certs);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    bool running() const { return port_ != 0; }
    int port() const { return port_; }
    // "https://127.0.0.1:PORT/path" (or http).
    std::string url(const std::string& path) const;
    const std::filesystem::path& root() const { return root_; }
    void put(const std::string& name, const std::string& body) const;
    // The request paths served so far, one a line.
    std::string requests() const;

private:
    std::filesystem::path root_;
    bool https_ = false;
    int pid_ = -1;
    int port_ = 0;
};

}  // namespace korvane::test
