#pragma once
// The simulated clipboard, with its OLE side: one per machine. Its driver members (a user copying, a
// program pasting, its state) sit beside the seam's members.
#include "win/clipboard_api.hpp"

namespace korvane::sim {

class Clipboard final : public win::ClipboardApi, public win::OleClipboard {};

}  // namespace korvane::sim
