#pragma once
// Seam: OLE and its component objects as the delayed-rendering clipboard uses them: OleInitialize,
// OleSetClipboard, SHCreateStdEnumFmtEtc, and the interfaces of the objects the program hands to OLE
// (IUnknown, IInspectable, IDataObject, IEnumFORMATETC, the weak-reference pair, IStream) with their
// records (GUID, FORMATETC, STGMEDIUM) and result codes. One OleClipboard per machine; the simulated
// clipboard implements it (src/sim/clipboard/).
//
// The interfaces are abstract classes laid out slot for slot as their COM counterparts, so that the
// layer over the real system can hand an object to OLE as it stands. As in COM: a new object starts
// with one reference; every pointer handed out through an out parameter carries a reference of its
// own that the receiver releases; objects are called on the thread of the apartment that owns them.
#include <cstdint>
#include <span>
#include <utility>

#include "win/clipboard_api.hpp"

namespace korvane::win {

using HResult = std::int32_t;

inline constexpr HResult kSOk = 0;
inline constexpr HResult kSFalse = 1;
inline constexpr HResult kENotImpl = static_cast<HResult>(0x80004001);
inline constexpr HResult kENoInterface = static_cast<HResult>(0x80004002);
inline constexpr HResult kEPointer = static_cast<HResult>(0x80004003);
inline constexpr HResult kEFail = static_cast<HResult>(0x80004005);
inline constexpr HResult kEOutOfMemory = static_cast<HResult>(0x8007000E);
inline constexpr HResult kEInvalidArg = static_cast<HResult>(0x80070057);
inline constexpr HResult kDvEFormatEtc = static_cast<HResult>(0x80040064);
inline constexpr HResult kDvETymed = static_cast<HResult>(0x80040069);
inline constexpr HResult kCoENotInitialized = static_cast<HResult>(0x800401F0);
inline constexpr HResult kClipbrdECantOpen = static_cast<HResult>(0x800401D0);
inline constexpr HResult kDvELindex = static_cast<HResult>(0x80040068);
inline constexpr HResult kStgEInvalidFunction = static_cast<HResult>(0x80030001);
inline constexpr HResult kStgEAccessDenied = static_cast<HResult>(0x80030005);

inline constexpr bool failed(HResult hr) { return hr < 0; }
// HRESULT_FROM_WIN32.
inline constexpr HResult hresult_from_win32(std::uint32_t code) {
    return code == 0 ? kSOk : static_cast<HResult>((code & 0xFFFF) | 0x80070000);
}

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};
    friend bool operator==(const Guid&, const Guid&) = default;
};

inline constexpr Guid kIidUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid kIidInspectable{0xAF86E2E0, 0xB12D, 0x4C6A, {0x9C, 0x5A, 0xD7, 0xAA, 0x65, 0x10, 0x1E, 0x90}};
inline constexpr Guid kIidAgileObject{0x94EA2B94, 0xE9CC, 0x49E0, {0xC0, 0xFF, 0xEE, 0x64, 0xCA, 0x8F, 0x5B, 0x90}};
inline constexpr Guid kIidDataObject{0x0000010E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid kIidEnumFormatEtc{0x00000103, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid kIidWeakReference{0x00000037, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid kIidWeakReferenceSource{0x00000038, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid kIidStream{0x0000000C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid kIidSequentialStream{0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};

// DVASPECT, TYMED, DATADIR.
inline constexpr std::uint32_t kDvAspectContent = 1;
inline constexpr std::uint32_t kTymedHGlobal = 1;
inline constexpr std::uint32_t kTymedIStream = 4;
inline constexpr std::uint32_t kDataDirGet = 1;
inline constexpr std::uint32_t kDataDirSet = 2;

// STREAM_SEEK origins and STGTY_STREAM.
inline constexpr std::uint32_t kStreamSeekSet = 0;
inline constexpr std::uint32_t kStreamSeekCur = 1;
inline constexpr std::uint32_t kStreamSeekEnd = 2;
inline constexpr std::uint32_t kStgTyStream = 2;

class Stream;
class Unknown;

// STATSTG, the statistics IStream::Stat fills in. The name is an opaque pointer (null here).
struct StatStg {
    void* name = nullptr;
    std::uint32_t type = 0;
    std::uint64_t size = 0;
    std::uint64_t mtime = 0;
    std::uint64_t ctime = 0;
    std::uint64_t atime = 0;
    std::uint32_t mode = 0;
    std::uint32_t locks_supported = 0;
    Guid clsid{};
    std::uint32_t state_bits = 0;
    std::uint32_t reserved = 0;
};

// FORMATETC. The target device is never used here; it stays an opaque pointer.
struct FormatEtc {
    std::uint16_t format = 0;  // CLIPFORMAT
    const void* target_device = nullptr;
    std::uint32_t aspect = kDvAspectContent;
    std::int32_t lindex = -1;
    std::uint32_t tymed = kTymedHGlobal;
    friend bool operator==(const FormatEtc&, const FormatEtc&) = default;
};

// STGMEDIUM with the two media the Parts use.
struct StgMedium {
    std::uint32_t tymed = 0;
    GlobalHandle hglobal;
    Stream* stream = nullptr;
    Unknown* release_object = nullptr;  // pUnkForRelease
};

// IUnknown. The destructor is protected: objects go through release().
class Unknown {
public:
    virtual HResult query_interface(const Guid* iid, void** out) = 0;
    virtual std::uint32_t add_ref() = 0;
    virtual std::uint32_t release() = 0;

protected:
    ~Unknown() = default;
};

// IInspectable, the identity layout of the program's own objects. HSTRING and TrustLevel are opaque.
class Inspectable : public Unknown {
public:
    virtual HResult get_iids(std::uint32_t* count, Guid** iids) = 0;
    virtual HResult get_runtime_class_name(void** name) = 0;
    virtual HResult get_trust_level(std::int32_t* level) = 0;

protected:
    ~Inspectable() = default;
};

class WeakReference : public Unknown {
public:
    virtual HResult resolve(const Guid* iid, void** out) = 0;

protected:
    ~WeakReference() = default;
};

class WeakReferenceSource : public Unknown {
public:
    virtual HResult get_weak_reference(WeakReference** out) = 0;

protected:
    ~WeakReferenceSource() = default;
};

// IEnumFORMATETC.
class EnumFormatEtc : public Unknown {
public:
    // Up to `count` entries; S_FALSE when fewer were left. `fetched` may be null when count is 1.
    virtual HResult next(std::uint32_t count, FormatEtc* out, std::uint32_t* fetched) = 0;
    virtual HResult skip(std::uint32_t count) = 0;
    virtual HResult reset() = 0;
    virtual HResult clone(EnumFormatEtc** out) = 0;

protected:
    ~EnumFormatEtc() = default;
};

// IDataObject. The advise slots take opaque sinks: nothing here implements them.
class DataObject : public Unknown {
public:
    virtual HResult get_data(const FormatEtc* format, StgMedium* medium) = 0;
    virtual HResult get_data_here(const FormatEtc* format, StgMedium* medium) = 0;
    virtual HResult query_get_data(const FormatEtc* format) = 0;
    virtual HResult get_canonical_format_etc(const FormatEtc* in, FormatEtc* out) = 0;
    virtual HResult set_data(const FormatEtc* format, StgMedium* medium, bool release) = 0;
    virtual HResult enum_format_etc(std::uint32_t direction, EnumFormatEtc** out) = 0;
    virtual HResult d_advise(const FormatEtc* format, std::uint32_t flags, Unknown* sink, std::uint32_t* connection) = 0;
    virtual HResult d_unadvise(std::uint32_t connection) = 0;
    virtual HResult enum_d_advise(Unknown** out) = 0;

protected:
    ~DataObject() = default;
};

// ISequentialStream and IStream, for the virtual files that the shell reads. Seek origins and
// statistics are the platform's; the slots keep their places.
class Stream : public Unknown {
public:
    virtual HResult read(void* buffer, std::uint32_t size, std::uint32_t* read) = 0;
    virtual HResult write(const void* buffer, std::uint32_t size, std::uint32_t* written) = 0;
    virtual HResult seek(std::int64_t move, std::uint32_t origin, std::uint64_t* position) = 0;
    virtual HResult set_size(std::uint64_t size) = 0;
    virtual HResult copy_to(Stream* target, std::uint64_t size, std::uint64_t* read, std::uint64_t* written) = 0;
    virtual HResult commit(std::uint32_t flags) = 0;
    virtual HResult revert() = 0;
    virtual HResult lock_region(std::uint64_t offset, std::uint64_t size, std::uint32_t type) = 0;
    virtual HResult unlock_region(std::uint64_t offset, std::uint64_t size, std::uint32_t type) = 0;
    virtual HResult stat(StatStg* statstg, std::uint32_t flags) = 0;
    virtual HResult clone(Stream** out) = 0;

protected:
    ~Stream() = default;
};

// A counted pointer to an interface: holds one reference and releases it when it goes.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    // Takes over the reference the caller holds.
    static ComPtr adopt(T* p) {
        ComPtr c;
        c.p_ = p;
        return c;
    }
    // Adds a reference of its own.
    static ComPtr share(T* p) {
        if (p) p->add_ref();
        return adopt(p);
    }
    ComPtr(const ComPtr& o) : p_(o.p_) {
        if (p_) p_->add_ref();
    }
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComPtr& operator=(ComPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ComPtr() { reset(); }

    void reset() {
        if (auto* p = std::exchange(p_, nullptr)) p->release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // The slot for an out parameter; whatever it held is released first.
    T** put() {
        reset();
        return &p_;
    }
    // Hands the reference over to the caller.
    T* detach() { return std::exchange(p_, nullptr); }

private:
    T* p_ = nullptr;
};

class OleClipboard {
public:
    virtual ~OleClipboard() = default;

    // OleInitialize(NULL) on the calling thread: makes it a single-threaded apartment.
    virtual HResult ole_initialize() = 0;
    // OleSetClipboard from an apartment thread: lists the object's formats (EnumFormatEtc for
    // DATADIR_GET), empties the clipboard, holds a reference to the object until the clipboard
    // changes again and renders its formats on demand through GetData on this thread. The owner
    // becomes OLE's own clipboard window. Null empties the clipboard.
    virtual HResult ole_set_clipboard(DataObject* object) = 0;
    // SHCreateStdEnumFmtEtc: an enumerator over a copy of the entries.
    virtual HResult sh_create_std_enum_fmt_etc(std::span<const FormatEtc> formats, EnumFormatEtc** out) = 0;
};

}  // namespace korvane::win
