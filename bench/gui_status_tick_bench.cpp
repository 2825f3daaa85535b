// One status tick of the GUI: decoding core_state.bin, the signature that lets an unchanged tick stop
// there, and a changed tick that rewrites the window's properties, its three models and the canvas
// view, without and with the main window's markup loaded (offscreen). The status is a large share:
// ten machines with a screen, two keyboards and two mice each, ten removed and ten recent machines.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <fmt/format.h>

#include "core_ipc/core_status.hpp"
#include "glent_app/application.hpp"
#include "glent_app/status_view.hpp"

Q_IMPORT_QML_PLUGIN(KorvanePlugin)

namespace korvane::glent_app {
namespace {

namespace sl = screen_layout;

sl::ScreenNode screen(int i, std::int32_t x) {
    sl::ScreenNode n;
    n.id = i == 0 ? sl::ScreenNodeId(sl::Local{}) : sl::peer_id(SocketAddr::v4({10, 0, 0, static_cast<std::uint8_t>(i)}, 19877));
    n.device_id = fmt::format("device-{:02}", i);
    n.label = fmt::format("Machine {}", i);
    n.online = n.enabled = true;
    n.x = x;
    n.w = 1920;
    n.h = 1080;
    return n;
}

CoreStatusSnapshot large_status(std::uint64_t now_ms) {
    CoreStatusSnapshot s;
    s.updated_at_ms = now_ms;
    s.sharing_enabled = true;
    s.listen_port = 19877;
    s.peer_count = 9;
    s.status_text = "Sharing input";
    s.active_device_id = "device-00";
    s.focus_source_device_id = "device-00";
    for (int i = 0; i < 10; ++i) {
        s.layout.screens.push_back(screen(i, 1920 * i));
        s.layout.deleted.push_back(screen(20 + i, 0));
        s.layout.recent.push_back(screen(40 + i, 0));
        core_ipc::CoreInputMachine m{fmt::format("device-{:02}", i), fmt::format("Machine {}", i), true, {}};
        for (int k = 0; k < 4; ++k) {
            m.devices.push_back({fmt::format("dev-{}-{}", i, k), fmt::format("Input device {}", k),
                                 k < 2 ? protocol::InputDeviceKind::Keyboard : protocol::InputDeviceKind::Mouse, true});
        }
        s.machines.push_back(std::move(m));
    }
    return s;
}

std::vector<std::uint8_t> encoded(const CoreStatusSnapshot& s) { return record::encode(s); }

constexpr std::string_view kAddress = "192.168.1.20";

void BM_Decode(benchmark::State& st) {
    const auto bytes = encoded(large_status(unix_millis()));
    for (auto _ : st) benchmark::DoNotOptimize(core_ipc::decode_core_status(bytes));
    st.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_Decode);

void BM_UnchangedTick(benchmark::State& st) {
    const auto bytes = encoded(large_status(unix_millis()));
    for (auto _ : st) {
        auto s = core_ipc::decode_core_status(bytes);
        benchmark::DoNotOptimize(render_signature(s, true, kAddress));
    }
}
BENCHMARK(BM_UnchangedTick);

// Two statuses that differ in one screen's position, so every tick rewrites the window.
void changed_ticks(benchmark::State& st, MainWindow& window) {
    auto a = large_status(unix_millis());
    auto b = a;
    b.layout.screens[5].y = 540;
    const std::vector<std::uint8_t> bytes[2] = {encoded(a), encoded(b)};
    std::size_t i = 0;
    for (auto _ : st) {
        auto s = core_ipc::decode_core_status(bytes[i++ & 1]);
        benchmark::DoNotOptimize(render_signature(s, true, kAddress));
        write_status_properties(window, s, true, kAddress);
        QCoreApplication::processEvents();
    }
}

void BM_ChangedTick(benchmark::State& st) {
    MainWindow window;
    window.set_input_device_control_enabled(true);
    changed_ticks(st, window);
}
BENCHMARK(BM_ChangedTick);

void BM_ChangedTickWithMarkup(benchmark::State& st) {
    QQmlApplicationEngine engine;
    prepare_qml_engine(engine);
    MainWindow state;
    state.set_input_device_control_enabled(true);
    auto window = create_main_window(engine, state);
    if (!window) {
        st.SkipWithError(window.error().text.c_str());
        return;
    }
    (*window)->show();
    changed_ticks(st, state);
}
BENCHMARK(BM_ChangedTickWithMarkup);

}  // namespace
}  // namespace korvane::glent_app

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
