#include "protocol/wire_texts.hpp"

#include <fmt/format.h>

#include <type_traits>

#include "protocol/trace_switches.hpp"
#include "protocol/wire_archive.hpp"

namespace korvane::protocol {

namespace {

// Control characters always; quotes and backslashes too inside a quoted debug text.
void append_escaped(std::string& out, std::string_view text, bool quoted) {
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (quoted && (c == '"' || c == '\\')) {
            out += '\\';
            out += ch;
            continue;
        }
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", c);
                else out += ch;
        }
    }
}

// Renders one value of a wire record for the debug form.
class DebugWriter {
public:
    DebugWriter(std::string& out, bool show_key_codes) : out_(out), show_key_codes_(show_key_codes) {}

    template <class T>
    DebugWriter& operator()(std::string_view name, T& v, FieldDetail detail = FieldDetail::Plain) {
        out_ += fields_ == 0 ? " { " : ", ";
        ++fields_;
        out_ += name;
        out_ += ": ";
        if (detail == FieldDetail::KeyInput && !show_key_codes_) {
            out_ += "<hidden>";
        } else if constexpr (requires { v.size(); }) {
            if (detail == FieldDetail::UserContent) {
                fmt::format_to(std::back_inserter(out_), "<{} bytes>", v.size());
                return *this;
            }
            render(v);
        } else {
            render(v);
        }
        return *this;
    }

    template <class T>
    void record(T& v) {
        out_ += T::kName;
        DebugWriter inner(out_, show_key_codes_);
        if constexpr (std::is_same_v<T, InputFocus>) {
            // Shown in declaration order; the wire carries the source last.
            inner("device_id", v.device_id)("source_device_id", v.source_device_id)("x", v.x)("y", v.y);
        } else {
            wire_fields(inner, v);
        }
        if (inner.fields_ > 0) out_ += " }";
    }

private:
    template <class T>
    void render(T& v) {
        if constexpr (std::is_same_v<T, bool>) {
            out_ += v ? "true" : "false";
        } else if constexpr (std::is_integral_v<T>) {
            fmt::format_to(std::back_inserter(out_), "{}", +v);
        } else if constexpr (std::is_same_v<T, std::string>) {
            out_ += '"';
            append_escaped(out_, v, true);
            out_ += '"';
        } else if constexpr (std::is_same_v<T, Bytes>) {
            fmt::format_to(std::back_inserter(out_), "<{} bytes>", v.size());
        } else if constexpr (std::is_same_v<T, Hash32>) {
            out_ += "<hidden>";
        } else if constexpr (std::is_same_v<T, SocketAddr>) {
            out_ += v.to_string();
        } else if constexpr (std::is_enum_v<T>) {
            out_ += wire_enum_name(v);
        } else if constexpr (wire::is_optional<T>::value) {
            if (!v) {
                out_ += "None";
                return;
            }
            out_ += "Some(";
            render(*v);
            out_ += ')';
        } else if constexpr (wire::is_vector<T>::value) {
            out_ += '[';
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (i) out_ += ", ";
                render(v[i]);
            }
            out_ += ']';
        } else if constexpr (wire::is_variant<T>::value) {
            std::visit([&](auto& alt) { record(alt); }, v);
        } else {
            record(v);
        }
    }

    std::string& out_;
    bool show_key_codes_;
    int fields_ = 0;
};

std::string opt_text(const std::optional<std::string>& v) { return v ? log_safe(*v) : std::string("-"); }
std::string opt_num(const std::optional<std::uint64_t>& v) { return v ? std::to_string(*v) : std::string("-"); }

std::string format_list(const Bytes& formats) {
    std::string out = "[";
    for (std::size_t i = 0; i < formats.size(); ++i) {
        if (i) out += ',';
        out += image_format_name(formats[i]);
    }
    return out + "]";
}

// The transfer ids of a clipboard message; payload_detail starts with the same text.
std::string summary_of(const ClipTextOffer& m) { return fmt::format("text_offer={}", m.offer_id); }
std::string summary_of(const ClipTextRequest& m) {
    return fmt::format("text_offer={} transfer={}", m.offer_id, m.transfer_id);
}
std::string summary_of(const ClipTextStart& m) { return fmt::format("text={}", m.id); }
std::string summary_of(const ClipTextChunk& m) { return fmt::format("text={}", m.id); }
std::string summary_of(const ClipTextEnd& m) { return fmt::format("text={}", m.id); }
template <class T>
    requires(std::is_same_v<T, ClipFileStart> || std::is_same_v<T, ClipFileChunk> || std::is_same_v<T, ClipFileEnd>)
std::string summary_of(const T& m) {
    return fmt::format("transfer={} source_path_id={} target_path_id={}", m.transfer_id, m.id, m.target_id);
}
std::string summary_of(const ClipFilesOffer& m) { return fmt::format("batch={}", m.batch_id); }
std::string summary_of(const ClipFilesRequest& m) {
    return fmt::format("batch={} transfer={} source_path_id={} target_path_id={}", m.batch_id, m.transfer_id,
                       opt_num(m.file_id), m.target_id);
}
std::string summary_of(const ClipFilesRequestRange& m) {
    return fmt::format("batch={} transfer={} source_path_id={} target_path_id={} offset={} length={}", m.batch_id,
                       m.transfer_id, opt_num(m.file_id), m.target_id, m.offset, m.length);
}
template <class T>
    requires(std::is_same_v<T, ClipFilesEnd> || std::is_same_v<T, ClipFilesCancel>)
std::string summary_of(const T& m) {
    return fmt::format("batch={} transfer={}", m.batch_id, m.transfer_id);
}
template <class T>
    requires(std::is_same_v<T, ClipImageStart> || std::is_same_v<T, ClipImageEncodedStart> ||
             std::is_same_v<T, ClipImageChunk> || std::is_same_v<T, ClipImageEnd>)
std::string summary_of(const T& m) {
    return fmt::format("image={}", m.id);
}
std::string summary_of(const ClipImageOffer& m) { return fmt::format("image_offer={}", m.offer_id); }
std::string summary_of(const ClipImageRequest& m) {
    return fmt::format("image_offer={} transfer={} format={}", m.offer_id, m.transfer_id, image_format_name(m.format));
}
template <class T>
std::string summary_of(const T&) {
    return {};
}

// What payload_detail adds after the transfer ids.
std::string tail_of(const Discovery& m) {
    return fmt::format("device={} advertised={}", log_safe(m.device_id), m.addr.to_string());
}
template <class T>
    requires(std::is_same_v<T, Auth> || std::is_same_v<T, AuthOk>)
std::string tail_of(const T& m) {
    return fmt::format("device={} machine={} listen_port={}", log_safe(m.device_id), log_safe(m.machine_name),
                       m.listen_port);
}
std::string tail_of(const AuthFail& m) {
    return fmt::format("device={} machine={}", log_safe(m.device_id), log_safe(m.machine_name));
}
std::string tail_of(const Routed& m) {
    return fmt::format("origin={} seq={} ttl={} target={} payload_bytes={}", log_safe(m.origin_device_id),
                       m.origin_seq, m.ttl, opt_text(m.target_device_id), m.payload.size());
}
std::string tail_of(const MouseMove& m) { return fmt::format("dx={} dy={}", m.dx, m.dy); }
std::string tail_of(const MousePress& m) { return fmt::format("button={} kind=press", m.button); }
std::string tail_of(const MouseRelease& m) { return fmt::format("button={} kind=release", m.button); }
std::string tail_of(const Scroll& m) { return fmt::format("scroll_dx={} scroll_dy={}", m.dx, m.dy); }
std::string tail_of(const KeyPress& m) { return fmt::format("code={} kind=press", m.code); }
std::string tail_of(const KeyRelease& m) { return fmt::format("code={} kind=release", m.code); }
std::string tail_of(const InputFocus& m) {
    return fmt::format("device={} source={} x={} y={}", log_safe(m.device_id), opt_text(m.source_device_id), m.x, m.y);
}
std::string tail_of(const ClipText& m) { return fmt::format("text_bytes={}", m.data.size()); }
std::string tail_of(const ClipTextOffer& m) { return fmt::format("size={} checksum={}", m.size, m.checksum); }
std::string tail_of(const ClipTextStart& m) { return fmt::format("size={} checksum={}", m.size, m.checksum); }
template <class T>
    requires(std::is_same_v<T, ClipTextChunk> || std::is_same_v<T, ClipFileChunk> || std::is_same_v<T, ClipImageChunk>)
std::string tail_of(const T& m) {
    return fmt::format("seq={} bytes={}", m.seq, m.data.size());
}
std::string tail_of(const ClipFileStart& m) { return fmt::format("size={}", m.size); }
std::string tail_of(const ClipFileList& m) { return fmt::format("files={}", m.files.size()); }
std::string tail_of(const ClipFilesOffer& m) { return fmt::format("files={}", m.files.size()); }
std::string tail_of(const ClipFilesMoved& m) { return fmt::format("batch={}", m.batch_id); }
std::string tail_of(const ClipImageStart& m) {
    return fmt::format("{}x{} size={}", m.width, m.height, m.size);
}
std::string tail_of(const ClipImageEncodedStart& m) {
    return fmt::format("format={} size={}", image_format_name(m.format), m.size);
}
std::string tail_of(const ClipImageOffer& m) { return fmt::format("formats={}", format_list(m.formats)); }
std::string tail_of(const ScreenInfo& m) {
    return fmt::format("screen={}x{} at=({}, {}) scale={}", m.w, m.h, m.x, m.y, m.scale_milli);
}
std::string tail_of(const ScreenLayout& m) {
    return fmt::format("source={} version={} screens={} deleted={} recent={}", m.layout_source_id, m.layout_version,
                       m.screens.size(), m.deleted.size(), m.recent.size());
}
std::string tail_of(const ScreenShareState& m) {
    return fmt::format("online={} enabled={} source={} version={}", m.online, m.enabled, m.enabled_source_id,
                       m.enabled_version);
}
std::string tail_of(const InputDevices& m) { return fmt::format("devices={}", m.devices.size()); }
std::string tail_of(const InputDeviceSharing& m) {
    return fmt::format("owner={} input_device={} shared={} source={} version={}", log_safe(m.owner_device_id),
                       log_safe(m.input_device_id), m.shared, m.sharing_source_id, m.sharing_version);
}
template <class T>
    requires(std::is_same_v<T, BulkAuth> || std::is_same_v<T, BulkAuthOk>)
std::string tail_of(const T& m) {
    return fmt::format("device={}", log_safe(m.device_id));
}
std::string tail_of(const ScreenshotRequest& m) { return fmt::format("request={}", m.request_id); }
template <class T>
std::string tail_of(const T&) {
    return {};
}

}  // namespace

std::string log_safe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_escaped(out, text, false);
    return out;
}

std::string_view message_kind_name(const WireMessage& m) {
    return std::visit([](const auto& v) { return std::decay_t<decltype(v)>::kName; }, m);
}

std::string_view image_format_name(std::uint8_t format) {
    switch (format) {
        case 1: return "png";
        case 2: return "jpeg";
        case 3: return "tiff";
        case 4: return "gif";
        case 5: return "dib";
        default: return "unknown";
    }
}

std::string format_wire_message(const WireMessage& m, bool show_key_codes) {
    std::string out;
    DebugWriter w(out, show_key_codes);
    std::visit([&](const auto& v) { w.record(const_cast<std::decay_t<decltype(v)>&>(v)); }, m);
    return out;
}

std::string format_wire_message(const WireMessage& m) { return format_wire_message(m, input_trace_enabled()); }

std::string format_message_summary(const WireMessage& m) {
    if (const auto* v = std::get_if<MouseMove>(&m)) return fmt::format("MouseMove dx={} dy={}", v->dx, v->dy);
    if (const auto* v = std::get_if<MousePress>(&m)) return fmt::format("MousePress button={}", v->button);
    if (const auto* v = std::get_if<MouseRelease>(&m)) return fmt::format("MouseRelease button={}", v->button);
    if (const auto* v = std::get_if<Scroll>(&m)) return fmt::format("Scroll dx={} dy={}", v->dx, v->dy);
    if (const auto* v = std::get_if<KeyPress>(&m)) return fmt::format("KeyPress code={}", v->code);
    if (const auto* v = std::get_if<KeyRelease>(&m)) return fmt::format("KeyRelease code={}", v->code);
    if (const auto* v = std::get_if<InputFocus>(&m)) {
        return fmt::format("InputFocus {}", tail_of(*v));
    }
    return format_wire_message(m);
}

std::string payload_detail(const WireMessage& m) {
    return std::visit(
        [](const auto& v) {
            std::string head = summary_of(v);
            std::string tail = tail_of(v);
            if (head.empty()) return tail;
            if (tail.empty()) return head;
            return head + " " + tail;
        },
        m);
}

std::string transfer_summary(const WireMessage& m) {
    return std::visit([](const auto& v) { return summary_of(v); }, m);
}

std::string frame_stats_text(const FrameStats& s) {
    return fmt::format("plain_bytes={} encrypted_bytes={} payload_bytes={} wire_bytes={}", s.plain_bytes,
                       s.encrypted_bytes, s.payload_bytes, s.wire_bytes);
}

}  // namespace korvane::protocol
