// Keeps the engine library non-empty while its modules are being written.
namespace korvane::engine_anchor {
int anchor = 0;
}
