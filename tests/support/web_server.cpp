#include "web_server.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "process/process.hpp"

namespace korvane::test {

namespace fs = std::filesystem;

namespace {

bool run_openssl(const std::vector<std::string>& args) {
    process::Command c;
    c.program = "openssl";
    c.args = args;
    c.timeout = std::chrono::seconds(30);
    auto out = process::run(c);
    if (!out) {
        ADD_FAILURE() << "openssl: " << out.error().text;
        return false;
    }
    if (!out->status.success()) {
        ADD_FAILURE() << "openssl " << args[0] << ": " << process::describe_exit(*out);
        return false;
    }
    return true;
}

}  // namespace

std::optional<TestCertificates> make_test_certificates(const fs::path& dir) {
    fs::create_directories(dir);
    TestCertificates c{dir / "ca.pem", dir / "server.pem", dir / "server.key"};
    const auto ca_key = (dir / "ca.key").string();
    const auto csr = (dir / "server.csr").string();
    const auto ext = dir / "server.ext";
    std::ofstream(ext) << "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                          "extendedKeyUsage=serverAuth\n";
    const std::vector<std::string> ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    std::vector<std::string> ca_args{"req", "-x509"};
    ca_args.insert(ca_args.end(), ec.begin(), ec.end());
    ca_args.insert(ca_args.end(), {"-keyout", ca_key, "-out", c.ca.string(), "-days", "2", "-subj",
                                   "/CN=Korvane Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                                   "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    std::vector<std::string> csr_args{"req"};
    csr_args.insert(csr_args.end(), ec.begin(), ec.end());
    csr_args.insert(csr_args.end(), {"-keyout", c.key.string(), "-out", csr, "-subj", "/CN=127.0.0.1"});
    if (!run_openssl(ca_args) || !run_openssl(csr_args) ||
        !run_openssl({"x509", "-req", "-in", csr, "-CA", c.ca.string(), "-CAkey", ca_key, "-CAcreateserial",
                      "-out", c.cert.string(), "-days", "2", "-extfile", ext.string()})) {
        return std::nullopt;
    }
    return c;
}

WebServer::WebServer(fs::path root, const std::optional<TestCertificates>& certs)
    : root_(std::move(root)), https_(certs.has_value()) {
    fs::create_directories(root_);
    const std::string script = (fs::path(KORVANE_SOURCE_DIR) / "tests" / "tools" / "web-server").string();
    std::vector<std::string> args{"python3", script, "--dir", root_.string()};
    if (certs) args.insert(args.end(), {"--cert", certs->cert.string(), "--key", certs->key.string()});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) {
        ADD_FAILURE() << "cannot make a pipe for the web server";
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char ch;
    while (::read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
    ::close(out[0]);
    if (line.rfind("port ", 0) == 0) port_ = std::stoi(line.substr(5));
    if (!port_) ADD_FAILURE() << "the web server did not start: " << line;
}

WebServer::~WebServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int st = 0;
        ::waitpid(pid_, &st, 0);
    }
}

std::string WebServer::url(const std::string& path) const {
    return (https_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + path;
}

void WebServer::put(const std::string& name, const std::string& body) const {
    const fs::path p = root_ / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << body;
}

std::string WebServer::requests() const {
    std::ifstream in(root_ / "requests.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace korvane::test
