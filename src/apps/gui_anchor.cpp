// Keeps the GUI library non-empty while its modules are being written.
namespace korvane::gui_anchor {
int anchor = 0;
}
