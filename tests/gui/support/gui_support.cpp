#include "gui_support.hpp"

#include <QAccessible>
#include <QImage>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "config/paths.hpp"

namespace korvane::test {

namespace fs = std::filesystem;

fs::path gui_artifact_dir() { return fs::path(KORVANE_BINARY_DIR) / "test-artifacts" / "gui"; }

fs::path save_screenshot(QQuickWindow& window, const std::string& name) {
    QImage image = window.grabWindow();
    if (image.isNull()) return {};
    std::error_code ec;
    fs::create_directories(gui_artifact_dir(), ec);
    fs::path path = gui_artifact_dir() / (name + ".png");
    if (!image.save(QString::fromStdString(path.string()), "PNG")) return {};
    return path;
}

AccessibleNodes accessible_nodes(QQuickWindow& window, const std::function<bool(QObject*)>& include) {
    AccessibleNodes out;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            if (!child) continue;
            if (!include || include(child->object())) {
                const std::string name = child->text(QAccessible::Name).toStdString();
                if (child->role() == QAccessible::StaticText) {
                    out.texts.insert(name);
                } else if (child->role() == QAccessible::Graphic) {
                    out.images.push_back(name);
                } else {
                    out.others.push_back(std::to_string(int(child->role())) + " " +
                                         (child->object() ? child->object()->metaObject()->className() : "") + " " + name);
                }
            }
            walk(child);
        }
    };
    if (QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window)) walk(root);
    return out;
}

glent_app::CoreSystem quiet_core_system() {
    glent_app::CoreSystem s;
    s.current_exe = []() -> Result<fs::path> { return fs::path("/opt/korvane/korvane"); };
    s.file_exists = [](const fs::path&) { return true; };
    s.core_alive = [] { return false; };
    s.find_core_processes = [] { return std::vector<glent_app::CoreProcess>{}; };
    s.read_status = [] { return std::optional<core_ipc::CoreStatus>{}; };
    s.unix_ms = [] { return std::uint64_t{1'700'000'000'000}; };
    s.sleep = [](std::chrono::milliseconds) {};
    s.send_shutdown = []() -> Status { return {}; };
    s.kill_process_tree = [](std::uint32_t) { return false; };
    s.run_core_task = []() -> Result<bool> { return false; };
    s.clear_leftovers = [] {};
    s.start_core = glent_app::refuse_core_start;
    return s;
}

std::vector<core_ipc::CoreCommand> take_core_commands() {
    std::vector<core_ipc::CoreCommand> out;
    for (auto& f : core_ipc::take_command_files(config::ipc_commands_dir())) {
        auto command = f.bytes ? core_ipc::decode_core_command(*f.bytes) : Result<core_ipc::CoreCommand>(fail("unreadable"));
        if (!command) {
            ADD_FAILURE() << "unreadable command file " << f.path;
            continue;
        }
        out.push_back(std::move(*command));
    }
    return out;
}

bool pump_until(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QTest::qWait(10);
    }
    return true;
}

namespace {

constexpr const char* kOuterNamespace = "KORVANE_TEST_OUTER_NETNS";

std::string network_namespace() {
    struct stat st {};
    if (::stat("/proc/self/ns/net", &st) != 0) return {};
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

}  // namespace

bool in_private_network_namespace() {
    const char* outer = std::getenv(kOuterNamespace);
    const std::string now = network_namespace();
    return outer && *outer && !now.empty() && now != outer;
}

int rerun_in_private_network_namespace(int argc, char** argv) {
    if (std::getenv(kOuterNamespace)) {
        std::fprintf(stderr, "still in the network namespace the program started in; giving up\n");
        return 1;
    }
    const std::string outer = network_namespace();
    if (outer.empty()) {
        std::fprintf(stderr, "cannot tell this process's network namespace\n");
        return 1;
    }
    ::setenv(kOuterNamespace, outer.c_str(), 1);
    std::string in_netns = std::string(KORVANE_SOURCE_DIR) + "/tests/tools/in-netns";
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<char*> args{in_netns.data(), self.data()};
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execv(in_netns.c_str(), args.data());
    std::perror("in-netns");
    return 1;
}

bool wait_exposed(QQuickWindow& window, int ms) { return QTest::qWaitForWindowExposed(&window, ms); }

std::set<std::string> class_names_in_tree(QObject* root) {
    std::set<std::string> names;
    std::function<void(QObject*)> walk = [&](QObject* o) {
        names.insert(o->metaObject()->className());
        for (QObject* c : o->children()) walk(c);
        if (auto* item = qobject_cast<QQuickItem*>(o)) {
            for (QQuickItem* c : item->childItems()) walk(c);
        }
    };
    walk(root);
    return names;
}

}  // namespace korvane::test
