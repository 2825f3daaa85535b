#include "glent_app/layout_handlers.hpp"

#include <algorithm>

#include "core_ipc/core_command.hpp"
#include "glent_app/canvas.hpp"
#include "glent_app/core_control.hpp"
#include "glent_app/layout_edit.hpp"
#include "glent_app/settle.hpp"
#include "glent_app/sharing.hpp"
#include "logging.hpp"
#include "screen_layout/compaction.hpp"

namespace korvane::glent_app {

namespace sl = screen_layout;
using sl::ScreenPoint;
using sl::ScreenRect;

namespace {

// The gear square of a card where the card draws its gear: 24 x 24, 38 from the card's right edge and
// 8 below its top, edges included.
bool on_gear(const CanvasRect& card, float x, float y) {
    const float left = card.left + card.width - 38;
    const float top = card.top + 8;
    return x >= left && x <= left + 24 && y >= top && y <= top + 24;
}

const sl::ScreenNode* node_with_key(const std::vector<sl::ScreenNode>& nodes, const std::string& key) {
    for (const auto& n : nodes) {
        if (sl::screen_node_key(n) == key) return &n;
    }
    return nullptr;
}

void send_layout(const sl::ScreenLayout& layout, std::string_view failure_prefix) {
    if (auto sent = core_ipc::send_core_command(core_ipc::ApplyScreenLayout{layout}); !sent) {
        logging::warn(kLogTarget, "{}{}", failure_prefix, sent.error().text);
    }
}

// Saves (ignoring the result) and sends.
void save_and_send(const sl::ScreenLayout& layout) {
    (void)save_gui_screen_layout(layout);
    send_layout(layout, "[gui:glent] failed to apply screen layout: ");
}

// Drops the node's key from the list, puts the node first, keeps one entry a key and at most ten.
void remember_first(std::vector<sl::ScreenNode>& list, const sl::ScreenNode& node) {
    const std::string key = sl::screen_node_key(node);
    std::erase_if(list, [&](const sl::ScreenNode& n) { return !sl::node_key_differs(n, key); });
    sl::insert_node_front(list, node);
    std::vector<std::string> seen;
    std::erase_if(list, [&](const sl::ScreenNode& n) { return !sl::node_key_first_seen(n, seen); });
    sl::truncate_node_list(list);
}

std::optional<sl::ScreenLayout> editing_layout(GuiState& state) {
    return state.with([](GuiStateFields& f) -> std::optional<sl::ScreenLayout> {
        if (!f.last_status) return std::nullopt;
        return f.last_status->layout;
    });
}

}  // namespace

ScreenPoint restore_position(const sl::ScreenLayout& layout, const sl::ScreenNode& node) {
    const sl::ScreenNode* local = sl::local_node(layout);
    if (!local) return {node.x, node.y};
    const ScreenRect r = sl::screen_logical_rect(node);
    const std::int32_t d = r.w, e = r.h;
    const ScreenRect lr = sl::screen_logical_rect(*local);
    const ScreenPoint lc = sl::rect_centre(lr);

    std::vector<const sl::ScreenNode*> order{local};
    for (const auto& n : layout.screens) {
        if (&n != local) order.push_back(&n);
    }
    std::vector<ScreenRect> rects;
    for (const auto& n : layout.screens) rects.push_back(sl::screen_logical_rect(n));
    auto free_at = [&](ScreenPoint p) {
        const ScreenRect c{p.x, p.y, d, e};
        return std::none_of(rects.begin(), rects.end(), [&](const ScreenRect& o) { return sl::rect_intersects(c, o); });
    };

    std::vector<ScreenPoint> candidates;
    for (const sl::ScreenNode* n : order) {
        const ScreenRect a = sl::screen_logical_rect(*n);
        const std::int32_t right = sl::wrap_add(a.x, a.w), bottom = sl::wrap_add(a.y, a.h);
        candidates.insert(candidates.end(), {{right, a.y},
                                             {sl::wrap_sub(a.x, d), a.y},
                                             {a.x, bottom},
                                             {a.x, sl::wrap_sub(a.y, e)},
                                             {right, sl::wrap_sub(bottom, e)},
                                             {sl::wrap_sub(a.x, d), sl::wrap_sub(bottom, e)}});
    }
    std::stable_sort(candidates.begin(), candidates.end(), [&](ScreenPoint a, ScreenPoint b) {
        return sl::squared_distance(sl::rect_centre({a.x, a.y, d, e}), lc) <
               sl::squared_distance(sl::rect_centre({b.x, b.y, d, e}), lc);
    });
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    for (ScreenPoint p : candidates) {
        if (free_at(p)) return p;
    }

    ScreenPoint p{sl::wrap_add(lr.x, lr.w), lr.y};
    const std::size_t tests = layout.screens.size() + 8;
    for (std::size_t i = 0; i < tests; ++i) {
        if (free_at(p)) return p;
        if (i + 1 == tests) break;
        p.y = sl::wrap_add(p.y, 96);
        if (p.y > sl::wrap_add(sl::wrap_add(lr.y, lr.h), 384)) {
            p.y = lr.y;
            p.x = sl::wrap_add(p.x, 160);
        }
    }
    return p;
}

LayoutEditor::LayoutEditor(MainWindow* window, std::shared_ptr<GuiState> state, LayoutEditDeps deps)
    : window_(window), state_(std::move(state)), deps_(std::move(deps)) {}

std::string LayoutEditor::local_address() const { return deps_.local_address ? deps_.local_address() : std::string(); }

void LayoutEditor::pointer_pressed(const LayoutPointerEvent& e) {
    if (!window_) return;
    MainWindow& w = *window_;
    w.set_input_devices_open(false);
    w.set_drag_active(false);
    w.set_drag_node_key(QString());
    w.set_drag_offset_x(0);
    w.set_drag_offset_y(0);
    const auto now = deps_.clock.now();
    const std::string address = local_address();
    std::optional<sl::ScreenNode> open;
    state_->with([&](GuiStateFields& f) {
        f.pointer_drag_node.reset();
        f.pointer_drag_active = false;
        f.drag_guard_since.reset();
        if (!f.last_status) return;
        const auto& screens = f.last_status->layout.screens;
        const CanvasView view = compute_canvas_view(screens, window_texts(w));
        const sl::ScreenNode* hit = nullptr;
        CanvasRect card;
        for (auto it = screens.rbegin(); it != screens.rend(); ++it) {
            const CanvasRect r = screen_card_rect(view, *it);
            if (r.contains(e.x, e.y)) {
                hit = &*it;
                card = r;
                break;
            }
        }
        if (!hit) return;
        const std::string key = sl::screen_node_key(*hit);
        if (e.button != 2 && !on_gear(card, e.x, e.y)) {
            if (e.button != 1) return;
            PointerDrag drag;
            drag.node = hit->id;
            drag.grab_x = (e.x - view.offset_x) / view.scale - static_cast<float>(hit->x);
            drag.grab_y = (e.y - view.offset_y) / view.scale - static_cast<float>(hit->y);
            drag.view_offset_x = view.offset_x;
            drag.view_offset_y = view.offset_y;
            drag.view_scale = view.scale;
            drag.pointer_x = e.x;
            drag.pointer_y = e.y;
            f.pointer_drag_node = drag;
            f.drag_starts[key] = CardDragStart{hit->x, hit->y, view.offset_x, view.offset_y, view.scale};
            w.set_drag_active(true);
            w.set_drag_node_key(QString::fromStdString(key));
            f.pointer_drag_active = true;
            f.drag_guard_since = now;
            return;
        }
        f.pointer_drag_node.reset();
        open = *hit;
    });
    if (!open) return;
    select_screen(w, *open, address);
    w.set_input_devices_anchor_x(std::max(e.window_x + 8, 16.0f));
    w.set_input_devices_anchor_y(std::max(e.window_y + 8, 52.0f));
    w.set_input_devices_open(true);
}

void LayoutEditor::pointer_moved(float x, float y) {
    std::optional<std::pair<sl::ScreenLayout, CanvasView>> refresh;
    state_->with([&](GuiStateFields& f) {
        f.drag_guard_since = deps_.clock.now();
        if (!f.pointer_drag_node || !f.last_status) return;
        PointerDrag& d = *f.pointer_drag_node;
        d.pointer_x = x;
        d.pointer_y = y;
        sl::ScreenLayout copy = f.last_status->layout;
        move_screen_node(copy, d.node, layout_coordinate((x - d.view_offset_x) / d.view_scale - d.grab_x),
                         layout_coordinate((y - d.view_offset_y) / d.view_scale - d.grab_y), deps_.clock);
        f.last_status->layout = copy;
        refresh.emplace(std::move(copy), CanvasView{d.view_offset_x, d.view_offset_y, d.view_scale});
    });
    if (refresh && window_) refresh_canvas_with_view(*window_, refresh->first, refresh->second, local_address());
}

void LayoutEditor::pointer_released() {
    std::optional<sl::ScreenLayout> committed;
    state_->with([&](GuiStateFields& f) {
        f.pointer_drag_active = false;
        f.drag_guard_since.reset();
        std::optional<PointerDrag> d = std::exchange(f.pointer_drag_node, std::nullopt);
        if (!d || !f.last_status) return;
        sl::ScreenLayout copy = f.last_status->layout;
        if (const sl::ScreenNode* n = sl::find_screen_node(copy.screens, d->node)) {
            f.drag_starts.erase(sl::screen_node_key(*n));
        }
        move_screen_node(copy, d->node, layout_coordinate((d->pointer_x - d->view_offset_x) / d->view_scale - d->grab_x),
                         layout_coordinate((d->pointer_y - d->view_offset_y) / d->view_scale - d->grab_y), deps_.clock);
        settle_screen_layout(copy, d->node, deps_.clock);
        f.last_status->layout = copy;
        committed = std::move(copy);
    });
    if (!committed) return;
    if (window_) apply_layout_to_canvas(*window_, *committed, local_address());
    (void)save_gui_screen_layout(*committed);
    logging::warn(kLogTarget, "[gui:glent] commit pointer-dragged layout screens={} deleted={} recent={}",
                  committed->screens.size(), committed->deleted.size(), collect_recent_machines(*committed).size());
    send_layout(*committed, "[gui:glent] failed to commit pointer-dragged layout: ");
}

void LayoutEditor::drag_started(const QString& key) {
    state_->with([&](GuiStateFields& f) {
        f.pointer_drag_active = true;
        f.drag_guard_since = deps_.clock.now();
        f.drag_starts.erase(key.toStdString());
    });
}

void LayoutEditor::drag_moved(const DraggedScreenEvent& e) { apply_dragged_screen(e, false); }
void LayoutEditor::drag_dropped(const DraggedScreenEvent& e) { apply_dragged_screen(e, true); }

void LayoutEditor::apply_dragged_screen(const DraggedScreenEvent& e, bool commit) {
    const std::string key = e.node_key.toStdString();
    std::optional<sl::ScreenLayout> edited;
    CardDragStart start;
    state_->with([&](GuiStateFields& f) {
        f.pointer_drag_active = !commit;
        f.drag_guard_since = deps_.clock.now();
        if (!f.last_status) return;
        sl::ScreenLayout copy = f.last_status->layout;
        const sl::ScreenNode* node = node_with_key(copy.screens, key);
        if (!node) return;
        const sl::ScreenNodeId id = node->id;
        auto it = f.drag_starts.find(key);
        if (it == f.drag_starts.end()) {
            const CanvasView view = compute_canvas_view(copy.screens, window_ ? window_texts(*window_) : ui_texts_for_language(config::UiLanguage::English));
            it = f.drag_starts.emplace(key, CardDragStart{node->x, node->y, view.offset_x, view.offset_y, view.scale}).first;
        }
        start = it->second;
        move_screen_node(copy, id, sl::wrap_add(start.node_x, layout_coordinate(e.x / start.view_scale)),
                         sl::wrap_add(start.node_y, layout_coordinate(e.y / start.view_scale)), deps_.clock);
        if (commit) {
            f.pointer_drag_active = false;
            f.drag_guard_since.reset();
            settle_screen_layout(copy, id, deps_.clock);
            f.drag_starts.erase(key);
            // The canvas ends a pointer drag with this drop (it never reports a release), so the drop
            // ends the pointer drag of the same card too; left set, it would keep the drag counted as
            // running until the guard's expiry cleared it with a warning.
            if (f.pointer_drag_node && f.pointer_drag_node->node == id) f.pointer_drag_node.reset();
        }
        f.last_status->layout = copy;
        edited = std::move(copy);
    });
    if (!edited) return;
    if (!commit) {
        if (window_) {
            refresh_canvas_with_view(*window_, *edited, CanvasView{start.view_offset_x, start.view_offset_y, start.view_scale},
                                     local_address());
        }
        return;
    }
    if (window_) apply_layout_to_canvas(*window_, *edited, local_address());
    (void)save_gui_screen_layout(*edited);
    logging::warn(kLogTarget, "[gui:glent] commit dragged layout key={} screens={} deleted={} recent={}", key,
                  edited->screens.size(), edited->deleted.size(), collect_recent_machines(*edited).size());
    send_layout(*edited, "[gui:glent] failed to commit dragged layout: ");
}

void LayoutEditor::compact() {
    auto layout = editing_layout(*state_);
    if (!layout) return;
    if (!sl::compact_screen_layout(*layout, deps_.clock)) return;
    save_and_send(*layout);
}

void LayoutEditor::remove_machine(const QString& key) {
    auto layout = editing_layout(*state_);
    if (!layout) return;
    const std::string k = key.toStdString();
    auto it = std::find_if(layout->screens.begin(), layout->screens.end(),
                           [&](const sl::ScreenNode& n) { return sl::screen_node_key(n) == k; });
    if (it == layout->screens.end() || sl::is_local(it->id)) return;
    sl::ScreenNode node = *it;
    layout->screens.erase(it);
    sl::stamp_screen_geometry(node, sl::next_local_stamp_source(*layout), deps_.clock);
    remember_first(layout->recent, node);
    remember_first(layout->deleted, node);
    save_and_send(*layout);
}

void LayoutEditor::restore_machine(const QString& key) {
    auto layout = editing_layout(*state_);
    if (!layout) return;
    const std::string k = key.toStdString();
    std::optional<sl::ScreenNode> r;
    auto in_deleted = std::find_if(layout->deleted.begin(), layout->deleted.end(),
                                   [&](const sl::ScreenNode& n) { return sl::screen_node_key(n) == k; });
    if (in_deleted != layout->deleted.end()) {
        r = *in_deleted;
        layout->deleted.erase(in_deleted);
    } else if (const sl::ScreenNode* recent = node_with_key(layout->recent, k)) {
        r = *recent;
    }
    if (!r) return;
    const std::string rkey = sl::screen_node_key(*r);
    const bool present = std::any_of(layout->screens.begin(), layout->screens.end(), [&](const sl::ScreenNode& n) {
        return sl::screen_node_key(n) == rkey || n.id == r->id;
    });
    if (!present) {
        sl::stamp_screen_geometry(*r, sl::next_local_stamp_source(*layout), deps_.clock);
        const ScreenPoint p = restore_position(*layout, *r);
        r->x = p.x;
        r->y = p.y;
        layout->screens.push_back(*r);
        sl::prune_deleted_screens(*layout);
    }
    save_and_send(*layout);
}

void LayoutEditor::set_machine_sharing(const QString& key, bool enabled) {
    auto layout = editing_layout(*state_);
    if (!layout) return;
    const sl::ScreenNode* node = node_with_key(layout->screens, key.toStdString());
    if (!node) return;
    const sl::ScreenNodeId id = node->id;
    if (set_screen_enabled(*layout, id, enabled, deps_.clock)) save_and_send(*layout);
    if (!sl::is_local(id)) return;
    if (window_) apply_sharing_choice(*state_, window_.data(), enabled, deps_.clock);
    if (auto sent = core_ipc::send_core_command(core_ipc::SetSharing{enabled}); !sent) {
        logging::warn(kLogTarget, "[gui:glent] failed to send sharing command: {}", sent.error().text);
    }
}

void LayoutEditor::connect(MainWindow& w) {
    w.on_layout_pointer_pressed.set([this](const LayoutPointerEvent& e) { pointer_pressed(e); });
    w.on_layout_pointer_moved.set([this](float x, float y) { pointer_moved(x, y); });
    w.on_layout_pointer_released.set([this] { pointer_released(); });
    w.on_screen_drag_started.set([this](const QString& k) { drag_started(k); });
    w.on_screen_drag_moved.set([this](const DraggedScreenEvent& e) { drag_moved(e); });
    w.on_screen_drag_dropped.set([this](const DraggedScreenEvent& e) { drag_dropped(e); });
    w.on_compact_screens.set([this] { compact(); });
    w.on_remove_machine.set([this](const QString& k) { remove_machine(k); });
    w.on_restore_machine.set([this](const QString& k) { restore_machine(k); });
    w.on_set_machine_sharing.set([this](const QString& k, bool on) { set_machine_sharing(k, on); });
}

}  // namespace korvane::glent_app
