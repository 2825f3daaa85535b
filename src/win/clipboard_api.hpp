#pragma once
// Seam: the Windows clipboard. ClipboardApi holds the classic calls (GetClipboardSequenceNumber,
// IsClipboardFormatAvailable, OpenClipboard, CloseClipboard, EmptyClipboard, GetClipboardData,
// SetClipboardData, GetClipboardOwner, RegisterClipboardFormatW, the GlobalAlloc family and
// GetLastError); OleClipboard the delayed rendering through data objects and streams
// (OleSetClipboard, OleGetClipboard, OleFlushClipboard, OleIsCurrentClipboard, and the data
// object's and stream's calls). One object of each per machine, so that every engine of an
// integration test has a clipboard of its own; the simulated clipboard implements both
// (src/sim/clipboard/).
//
// Nothing calls them yet. Growing them: one pure virtual member per Win32 call a Part names, in this
// project's own types.
namespace korvane::win {

class ClipboardApi {
public:
    virtual ~ClipboardApi() = default;
};

class OleClipboard {
public:
    virtual ~OleClipboard() = default;
};

}  // namespace korvane::win
