#include "glent_app/canvas.hpp"

#include <algorithm>
#include <limits>

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <fmt/format.h>

#include "glent_app/main_window.hpp"
#include "glent_app/text_width.hpp"
#include "util/text.hpp"

namespace korvane::glent_app {

namespace sl = screen_layout;

namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

std::string peer_address_text(const sl::ScreenNode& node) {
    const SocketAddr* a = sl::peer_addr(node.id);
    return a ? a->to_string() : std::string();
}

// The card's name: the label as stored when it holds more than white space, else the Local node's
// own name or the peer's address.
std::string card_name(const sl::ScreenNode& node) {
    if (!is_blank(node.label)) return node.label;
    if (sl::is_local(node.id)) return "Korvane Device";
    return peer_address_text(node);
}

std::string_view text_of(const UiTexts& t, std::size_t id) { return t[id]; }

// The language whose table `t` is (English for a table of none).
config::UiLanguage language_of(const UiTexts& t) {
    for (const auto l : kLanguageMenuOrder) {
        if (&ui_texts_for_language(l) == &t) return l;
    }
    return config::UiLanguage::English;
}

// The width a card's state or sharing text (10 px, weight 600) takes when drawn in the language's
// face. The face here can be wider than the one the estimate was made for; a card sized by the
// estimate alone would cut the text at its role badge. Without a GUI application only the estimate is
// known.
float drawn_state_width(std::string_view text, const UiTexts& t) {
    const float estimate = estimate_text_width(text, 10);
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return estimate;
    QFont font(qs(ui_font_family(language_of(t))));
    font.setPixelSize(10);
    font.setWeight(QFont::DemiBold);
    return std::max(estimate, static_cast<float>(QFontMetricsF(font).horizontalAdvance(qs(text))));
}

}  // namespace

VisualSize visual_size(const sl::ScreenNode& node) {
    const float s = static_cast<float>(std::clamp(node.scale_milli, sl::kMinScaleMilli, sl::kMaxScaleMilli)) / 1000.0f;
    return VisualSize{std::max(static_cast<float>(std::max(node.w, 1u)) / s, 1.0f),
                      std::max(static_cast<float>(std::max(node.h, 1u)) / s, 1.0f)};
}

std::string screen_address_text(const sl::ScreenNode& node, std::string_view local_address) {
    if (sl::is_local(node.id)) return std::string(local_address);
    return peer_address_text(node);
}

std::string screen_state_label(bool online, bool enabled) {
    return fmt::format("{} / {}", online ? "online" : "offline", enabled ? "shared" : "stopped");
}

std::string screen_summary_text(const sl::ScreenNode& node) {
    return fmt::format("{}\n{}  {}\n{}x{} scale={:.2f}  pos=({}, {})\n{}", node.label,
                       sl::is_local(node.id) ? std::string("local") : peer_address_text(node),
                       node.online ? "online" : "offline", node.w, node.h,
                       static_cast<double>(node.scale_milli) / 1000.0, node.x, node.y,
                       node.enabled ? "shared" : "stopped");
}

std::string screen_size_text(const sl::ScreenNode& node) {
    return fmt::format("{}x{} DPI {:.2f}x", node.w, node.h, static_cast<double>(node.scale_milli) / 1000.0);
}

CanvasRect screen_card_rect(const CanvasView& view, const sl::ScreenNode& node) {
    const VisualSize v = visual_size(node);
    return CanvasRect{static_cast<float>(node.x) * view.scale + view.offset_x,
                      static_cast<float>(node.y) * view.scale + view.offset_y, std::max(v.width * view.scale, 1.0f),
                      std::max(v.height * view.scale, 1.0f)};
}

CanvasView compute_canvas_view(std::span<const sl::ScreenNode> screens, const UiTexts& t) {
    const sl::ScreenNode* local = nullptr;
    for (const auto& n : screens) {
        if (sl::is_local(n.id)) {
            local = &n;
            break;
        }
    }
    VisualSize reference{1920, 1080};
    if (local) reference = visual_size(*local);
    const float base = std::min(150.0f / std::max(reference.width, 1.0f), 91.2f / std::max(reference.height, 1.0f));

    const float current_badge = compact_chip_width(text_of(t, 16), 58, 118);
    const float source_badge = compact_chip_width(text_of(t, 17), 62, 128);
    const float badge = std::max(current_badge, source_badge);
    float needed = 0.02f;
    for (const auto& n : screens) {
        const bool is_local = sl::is_local(n.id);
        std::string name;
        if (!is_blank(n.label)) name = std::string(trim(n.label));
        else if (is_local) name = std::string(text_of(t, 23));
        else name = peer_address_text(n);
        const std::string address = is_local ? std::string("000.000.000.000:00000") : peer_address_text(n);
        const std::string_view state = is_local ? text_of(t, 18) : text_of(t, n.online ? 43 : 44);
        const std::string_view sharing = text_of(t, n.enabled ? 45 : 46);
        const float required = std::max({
            estimate_text_width(name, 12) + 14 + 10 + 24 + 14,
            estimate_text_width(address, 10) + 28,
            estimate_text_width(screen_size_text(n), 9) + 28,
            // The card gives these lines its width less the badge and 42 (14 at the left, 14 before and
            // 14 after the badge).
            std::max(drawn_state_width(state, t), drawn_state_width(sharing, t)) + 14 + 14 + badge + 14,
        });
        const VisualSize v = visual_size(n);
        needed = std::max({needed, required / v.width, 110.0f / v.height});
    }
    const float scale = std::max({base, needed, 0.02f});
    if (screens.empty()) return CanvasView{0, 0, scale};

    float left = std::numeric_limits<float>::max();
    float top = std::numeric_limits<float>::max();
    float right = std::numeric_limits<float>::lowest();
    float bottom = std::numeric_limits<float>::lowest();
    for (const auto& n : screens) {
        const VisualSize v = visual_size(n);
        const float x = static_cast<float>(n.x) * scale;
        const float y = static_cast<float>(n.y) * scale;
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + v.width * scale);
        bottom = std::max(bottom, y + v.height * scale);
    }
    CanvasView view;
    view.scale = scale;
    view.offset_x = std::max(476.0f - std::max(right - left, 1.0f), 0.0f) * 0.5f + kCanvasMargin - left;
    view.offset_y = std::max(356.0f - std::max(bottom - top, 1.0f), 0.0f) * 0.5f + kCanvasMargin - top;

    if (local) {
        const VisualSize v = visual_size(*local);
        const float l = static_cast<float>(local->x) * scale + view.offset_x;
        if (l < kCanvasMargin) view.offset_x += kCanvasMargin - l;
        else if (l + v.width * scale > kCanvasWidth - kCanvasMargin) view.offset_x -= l + v.width * scale - (kCanvasWidth - kCanvasMargin);
        const float t0 = static_cast<float>(local->y) * scale + view.offset_y;
        if (t0 < kCanvasMargin) view.offset_y += kCanvasMargin - t0;
        else if (t0 + v.height * scale > kCanvasHeight - kCanvasMargin) view.offset_y -= t0 + v.height * scale - (kCanvasHeight - kCanvasMargin);
    }

    auto clamp_offset = [](float offset, float lo_edge, float hi_edge, float d) {
        const float extent = hi_edge - lo_edge;
        if (extent <= d - 2 * kCanvasMargin) return std::clamp(offset, kCanvasMargin - lo_edge, d - kCanvasMargin - hi_edge);
        return kCanvasMargin - lo_edge;
    };
    view.offset_x = clamp_offset(view.offset_x, left, right, kCanvasWidth);
    view.offset_y = clamp_offset(view.offset_y, top, bottom, kCanvasHeight);
    return view;
}

InputDeviceRowData input_device_row(const core_ipc::CoreInputMachine& machine, const protocol::InputDeviceInfo& d) {
    InputDeviceRowData r;
    r.device_id = qs(d.id);
    r.kind_label = d.kind == protocol::InputDeviceKind::Keyboard ? QStringLiteral("Keyboard") : QStringLiteral("Mouse");
    r.device_name = qs(d.name);
    r.machine_label = qs(machine.label);
    r.machine_id = qs(machine.device_id);
    r.shared = d.shared;
    return r;
}

std::vector<InputDeviceRowData> device_rows_of_kind(const sl::ScreenNode& node,
                                                    std::span<const core_ipc::CoreInputMachine> machines,
                                                    protocol::InputDeviceKind kind) {
    std::vector<InputDeviceRowData> out;
    if (!node.device_id) return out;
    for (const auto& m : machines) {
        if (m.device_id != *node.device_id) continue;
        for (const auto& d : m.devices) {
            if (d.kind == kind) out.push_back(input_device_row(m, d));
        }
        break;
    }
    return out;
}

std::optional<std::string> node_key_for_device(std::span<const sl::ScreenNode> screens,
                                               const std::optional<std::string>& device_id,
                                               const std::optional<std::string>& excluded) {
    if (!device_id || is_blank(*device_id) || (excluded && *excluded == *device_id)) return std::nullopt;
    const sl::ScreenNode* best = nullptr;
    auto rank = [](const sl::ScreenNode& n) { return std::tuple(n.online, n.enabled, sl::is_local(n.id)); };
    for (const auto& n : screens) {
        if (n.device_id != device_id) continue;
        if (!best || rank(n) >= rank(*best)) best = &n;
    }
    if (!best) return std::nullopt;
    return sl::screen_node_key(*best);
}

namespace {

ScreenCardData card_for(const sl::ScreenNode& n, const CanvasView& view, std::string_view local_address) {
    ScreenCardData c;
    c.address = qs(screen_address_text(n, local_address));
    c.key = qs(sl::screen_node_key(n));
    c.name = qs(card_name(n));
    c.device_id = n.device_id ? qs(*n.device_id) : QString();
    c.position_text = qs(fmt::format("({}, {})", n.x, n.y));
    c.size_text = qs(screen_size_text(n));
    c.state_text = qs(screen_state_label(n.online, n.enabled));
    const CanvasRect r = screen_card_rect(view, n);
    c.height = r.height;
    c.width = r.width;
    c.x = r.left;
    c.y = r.top;
    c.removable = !sl::is_local(n.id);
    c.enabled = n.enabled;
    c.online = n.online;
    return c;
}

}  // namespace

std::vector<ScreenCardData> build_screen_cards(std::span<const sl::ScreenNode> screens, const CanvasView& view,
                                               std::span<const core_ipc::CoreInputMachine> machines,
                                               const std::optional<std::string>& focus_device_id,
                                               const std::optional<std::string>& input_source_device_id,
                                               std::string_view local_address) {
    const auto focus_key = node_key_for_device(screens, focus_device_id, std::nullopt);
    const auto source_key = node_key_for_device(screens, input_source_device_id, focus_device_id);
    std::vector<ScreenCardData> out;
    out.reserve(screens.size());
    for (const auto& n : screens) {
        ScreenCardData c = card_for(n, view, local_address);
        const std::string key = c.key.toStdString();
        c.is_current = focus_key && *focus_key == key;
        c.is_source = source_key && *source_key == key;
        c.keyboards = device_rows_of_kind(n, machines, protocol::InputDeviceKind::Keyboard);
        c.mice = device_rows_of_kind(n, machines, protocol::InputDeviceKind::Mouse);
        out.push_back(std::move(c));
    }
    return out;
}

std::vector<ScreenCardData> screen_cards_without_devices(std::span<const sl::ScreenNode> screens,
                                                         const CanvasView& view, std::string_view local_address) {
    return build_screen_cards(screens, view, {}, std::nullopt, std::nullopt, local_address);
}

std::vector<sl::ScreenNode> collect_recent_machines(const sl::ScreenLayout& layout) {
    return sl::recent_screens_for_publish(layout);
}

std::vector<RecentConnectionRowData> recent_machine_rows(const sl::ScreenLayout& layout) {
    std::vector<RecentConnectionRowData> out;
    for (const auto& n : collect_recent_machines(layout)) {
        out.push_back(RecentConnectionRowData{qs(sl::screen_node_key(n)), qs(n.label), qs(screen_summary_text(n))});
    }
    return out;
}

std::vector<InputDeviceRowData> all_input_device_rows(std::span<const core_ipc::CoreInputMachine> machines) {
    std::vector<InputDeviceRowData> out;
    for (const auto& m : machines) {
        for (const auto& d : m.devices) out.push_back(input_device_row(m, d));
    }
    return out;
}

void select_screen(MainWindow& w, const sl::ScreenNode& node, std::string_view local_address) {
    const std::string address = screen_address_text(node, local_address);
    w.set_selected_machine_key(qs(sl::screen_node_key(node)));
    w.set_selected_machine_device_id(node.device_id ? qs(*node.device_id) : QString());
    w.set_selected_machine_name(qs(is_blank(node.label) ? address : node.label));
    w.set_selected_machine_address(qs(address));
    w.set_selected_machine_status_text(qs(screen_state_label(node.online, node.enabled)));
    w.set_selected_machine_sharing(node.enabled);
    w.set_selected_machine_online(node.online);
}

const UiTexts& window_texts(const MainWindow& w) { return ui_texts_for_language(language_for_menu_index(w.language_index())); }

void refresh_canvas_with_view(MainWindow& w, const sl::ScreenLayout& layout, const CanvasView& view,
                              std::string_view local_address) {
    w.screen_cards_model()->set_rows(screen_cards_without_devices(layout.screens, view, local_address));
    auto rows = recent_machine_rows(layout);
    w.set_has_recent_connections(!rows.empty());
    w.recent_connections_model()->set_rows(std::move(rows));
}

void apply_layout_to_canvas(MainWindow& w, const sl::ScreenLayout& layout, std::string_view local_address) {
    refresh_canvas_with_view(w, layout, compute_canvas_view(layout.screens, window_texts(w)), local_address);
}

}  // namespace korvane::glent_app
