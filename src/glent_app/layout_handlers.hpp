#pragma once
// The canvas's editing callbacks: pointer and card drags, compaction, removing and restoring machines,
// and sharing per machine. The core owns the layout: every edit is made on a copy of the layout of the
// last status, written to screen_layout.bin and sent with ApplyScreenLayout; the core's next status
// confirms it. While a card is dragged the GUI keeps its own copy on the canvas and holds the core's
// layouts off (the drag guard). Without a status the handlers do nothing. UI thread only.
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

#include "glent_app/gui_state.hpp"
#include "glent_app/main_window.hpp"
#include "screen_layout/compaction.hpp"
#include "util/time.hpp"

namespace korvane::glent_app {

struct LayoutEditDeps {
    Clock clock = system_clock();
    std::function<std::string()> local_address;
};

class LayoutEditor {
public:
    LayoutEditor(MainWindow* window, std::shared_ptr<GuiState> state, LayoutEditDeps deps);

    // A press on a card starts a pointer drag (primary button off the gear) or opens the machine
    // (secondary button, or the gear); a press between cards only ends any drag.
    void pointer_pressed(const LayoutPointerEvent& event);
    // Moves the dragged card with the pointer, at the view frozen at the press; nothing is sent.
    void pointer_moved(float x, float y);
    // Commits the pointer drag at the pointer's last position: settled, saved and sent.
    void pointer_released();

    void drag_started(const QString& key);
    // The card drag's preview, and its commit (settled, saved and sent).
    void drag_moved(const DraggedScreenEvent& event);
    void drag_dropped(const DraggedScreenEvent& event);

    void compact();
    void remove_machine(const QString& key);
    void restore_machine(const QString& key);
    void set_machine_sharing(const QString& key, bool enabled);

    // Installs the handlers above on the window's callbacks.
    void connect(MainWindow& window);

private:
    void apply_dragged_screen(const DraggedScreenEvent& event, bool commit);
    std::string local_address() const;

    QPointer<MainWindow> window_;
    std::shared_ptr<GuiState> state_;
    LayoutEditDeps deps_;
};

// Where a restored machine goes: next to a screen (the Local one first), nearest the Local centre,
// overlapping nothing; else the first free spot of a walk from the Local screen's right edge.
screen_layout::ScreenPoint restore_position(const screen_layout::ScreenLayout& layout,
                                            const screen_layout::ScreenNode& node);

}  // namespace korvane::glent_app
