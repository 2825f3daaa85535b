#pragma once
// The layout canvas as the main window draws it: the view that maps layout coordinates to the 500 x 380
// card area, one card row per screen node with its keyboards and mice, the device rows of every
// machine, the removed and recently seen machines, and the selected machine. Pure functions over a
// layout and the status's machine list; the few that write the window say so.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core_ipc/core_status.hpp"
#include "glent_app/list_models.hpp"
#include "glent_app/ui_texts.hpp"
#include "screen_layout/model.hpp"

namespace korvane::glent_app {

class MainWindow;

// The card area and its margin.
inline constexpr float kCanvasWidth = 500;
inline constexpr float kCanvasHeight = 380;
inline constexpr float kCanvasMargin = 12;

struct CanvasView {
    float offset_x = 0;
    float offset_y = 0;
    float scale = 1;
    friend bool operator==(const CanvasView&, const CanvasView&) = default;
};

struct CanvasRect {
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
    // Edges included.
    bool contains(float x, float y) const { return x >= left && x <= left + width && y >= top && y <= top + height; }
};

// A node's unrounded logical size: its pixels over the clamped scale, each side at least 1.
struct VisualSize {
    float width = 1;
    float height = 1;
};
VisualSize visual_size(const screen_layout::ScreenNode& node);

// The Local node's address is this machine's (`local_address`), a peer's its socket address.
std::string screen_address_text(const screen_layout::ScreenNode& node, std::string_view local_address);
// "online / shared", "offline / stopped", ...
std::string screen_state_label(bool online, bool enabled);
// Label; "local" or the address and the online word; size, scale and position; the sharing word.
std::string screen_summary_text(const screen_layout::ScreenNode& node);
// "{w}x{h} DPI {scale:.2}x".
std::string screen_size_text(const screen_layout::ScreenNode& node);

CanvasRect screen_card_rect(const CanvasView& view, const screen_layout::ScreenNode& node);

// Offset and scale that fit every card (each wide enough for its texts and at least 110 high) into the
// card area, centred, keeping the Local card on it. `texts` are the window language's.
CanvasView compute_canvas_view(std::span<const screen_layout::ScreenNode> screens, const UiTexts& texts);

InputDeviceRowData input_device_row(const core_ipc::CoreInputMachine& machine, const protocol::InputDeviceInfo& device);
// The keyboards (or mice) of the first machine whose device id is exactly the node's.
std::vector<InputDeviceRowData> device_rows_of_kind(const screen_layout::ScreenNode& node,
                                                    std::span<const core_ipc::CoreInputMachine> machines,
                                                    protocol::InputDeviceKind kind);
// The key of the node showing a device: of the nodes with that device id, the one greatest by
// (online, enabled, Local), the later on ties; none for an absent or blank id or the excluded one.
std::optional<std::string> node_key_for_device(std::span<const screen_layout::ScreenNode> screens,
                                               const std::optional<std::string>& device_id,
                                               const std::optional<std::string>& excluded);

// One card per node. A device that is both the focus and the input source marks its card current only.
std::vector<ScreenCardData> build_screen_cards(std::span<const screen_layout::ScreenNode> screens,
                                               const CanvasView& view,
                                               std::span<const core_ipc::CoreInputMachine> machines,
                                               const std::optional<std::string>& focus_device_id,
                                               const std::optional<std::string>& input_source_device_id,
                                               std::string_view local_address);
std::vector<ScreenCardData> screen_cards_without_devices(std::span<const screen_layout::ScreenNode> screens,
                                                         const CanvasView& view, std::string_view local_address);

// Removed machines, then recently seen ones, that are not in the layout, each key once, at most 10.
std::vector<screen_layout::ScreenNode> collect_recent_machines(const screen_layout::ScreenLayout& layout);
std::vector<RecentConnectionRowData> recent_machine_rows(const screen_layout::ScreenLayout& layout);

// Every device of every machine, machines and devices in list order.
std::vector<InputDeviceRowData> all_input_device_rows(std::span<const core_ipc::CoreInputMachine> machines);

// Writes the selected-machine properties for the node.
void select_screen(MainWindow& window, const screen_layout::ScreenNode& node, std::string_view local_address);

// The window's language's texts.
const UiTexts& window_texts(const MainWindow& window);

// The cards (without devices) and the recent list of a layout being edited, at its own view or at a
// given one (a drag keeps the view frozen at its press).
void apply_layout_to_canvas(MainWindow& window, const screen_layout::ScreenLayout& layout, std::string_view local_address);
void refresh_canvas_with_view(MainWindow& window, const screen_layout::ScreenLayout& layout, const CanvasView& view,
                              std::string_view local_address);

}  // namespace korvane::glent_app
