#include "glent_app/input_devices_window.hpp"

#include <utility>

namespace korvane::glent_app {

void InputDevicesWindowState::replace_device_rows(std::vector<InputDeviceRowData> rows) {
    auto* next = new InputDevicesModel(this);
    next->set_rows(std::move(rows));
    InputDevicesModel* old = std::exchange(device_rows_, next);
    Q_EMIT device_rowsChanged();
    old->deleteLater();
}

InputDevicesGeometry fill_input_devices_window(const MainWindow& m, InputDevicesWindowState& s) {
    std::vector<InputDeviceRowData> rows;
    for (const auto& row : m.input_devices_model()->rows()) {
        if (row.machine_id == m.selected_machine_device_id()) rows.push_back(row);
    }
    const bool device_sharing = m.input_device_control_enabled();
    const auto geometry = input_devices_geometry(device_sharing, rows.size());
    s.replace_device_rows(std::move(rows));
    s.set_address_text(m.selected_machine_address());
    s.set_node_key(m.selected_machine_key());
    s.set_display_name(m.selected_machine_name());
    s.set_machine_shared(m.selected_machine_sharing());
    s.set_machine_online(m.selected_machine_online());
    s.set_device_sharing_enabled(device_sharing);
    s.set_font_family(m.font_family());
    s.set_window_height(static_cast<float>(geometry.window_height));
    s.set_list_height(static_cast<float>(geometry.list_area_height));
    s.set_list_needs_scroll(geometry.scrolls);
    s.set_online_text(m.online_text());
    s.set_offline_text(m.offline_text());
    s.set_shared_text(m.shared_text());
    s.set_not_shared_text(m.not_shared_text());
    s.set_share_text(m.share_text());
    s.set_remove_text(m.remove_text());
    s.set_input_devices_text(m.input_devices_text());
    s.set_no_input_devices_text(m.no_input_devices_text());
    s.set_input_sharing_setting_text(m.input_sharing_setting_text());
    s.set_current_state_text(m.current_state_text());
    s.set_start_sharing_text(m.start_sharing_text());
    s.set_stop_sharing_text(m.stop_sharing_text());
    return geometry;
}

}  // namespace korvane::glent_app
