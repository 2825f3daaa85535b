#include <array>
#include <utility>

#include "protocol/wire_archive.hpp"
#include "protocol/wire_message.hpp"

namespace korvane::protocol {

namespace {

constexpr auto kTagToIndex = [] {
    std::array<int, 256> table{};
    table.fill(-1);
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((table[std::variant_alternative_t<I, WireMessage>::kTag] = static_cast<int>(I)), ...);
    }(std::make_index_sequence<kWireVariantCount>{});
    return table;
}();

constexpr bool tags_are_unique_and_assigned() {
    int assigned = 0;
    for (int tag = 0; tag < 256; ++tag) {
        if (kTagToIndex[tag] < 0) continue;
        if (tag == 0 || tag == 20 || tag > 46) return false;
        ++assigned;
    }
    return assigned == static_cast<int>(kWireVariantCount);
}
static_assert(kWireVariantCount == 45);
static_assert(tags_are_unique_and_assigned(), "every variant needs its own tag in 1..46 (20 is unassigned)");

enum class Outcome { Ok, Malformed, TooDeep };

Outcome decode_at(ByteSpan in, int level, WireMessage& out);

// An envelope whose payload is itself an envelope is decodable only while the nesting stays within
// kMaxRoutedDepth; an inner envelope that is malformed in any other way is merely an undecodable
// payload, which the relay rules drop.
Outcome check_nesting(const Bytes& payload, int level) {
    if (payload.empty() || payload.front() != Routed::kTag) return Outcome::Ok;
    if (level >= kMaxRoutedDepth) return Outcome::TooDeep;
    WireMessage inner;
    return decode_at(payload, level + 1, inner) == Outcome::TooDeep ? Outcome::TooDeep : Outcome::Ok;
}

template <std::size_t I>
Outcome decode_alternative(ByteSpan in, int level, WireMessage& out) {
    using T = std::variant_alternative_t<I, WireMessage>;
    wire::Reader reader(in, 1);
    T v{};
    wire::value(reader, v);
    if (!reader.ok()) return Outcome::Malformed;
    if constexpr (std::is_same_v<T, Routed>) {
        if (auto o = check_nesting(v.payload, level); o != Outcome::Ok) return o;
    }
    out.template emplace<I>(std::move(v));
    return Outcome::Ok;
}

using DecodeFn = Outcome (*)(ByteSpan, int, WireMessage&);
constexpr auto kDecoders = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<DecodeFn, kWireVariantCount>{&decode_alternative<I>...};
}(std::make_index_sequence<kWireVariantCount>{});

Outcome decode_at(ByteSpan in, int level, WireMessage& out) {
    if (in.empty()) return Outcome::Malformed;
    const int index = kTagToIndex[in[0]];
    if (index < 0) return Outcome::Malformed;
    return kDecoders[static_cast<std::size_t>(index)](in, level, out);
}

}  // namespace

std::uint8_t message_tag(const WireMessage& m) {
    return std::visit([](const auto& v) { return std::decay_t<decltype(v)>::kTag; }, m);
}

std::size_t message_encoded_size(const WireMessage& m) {
    return std::visit(
        [](const auto& v) {
            wire::Sizer sizer;
            wire::value(sizer, const_cast<std::decay_t<decltype(v)>&>(v));
            return 1 + sizer.size;
        },
        m);
}

void message_encode_into(const WireMessage& m, Bytes& out) {
    out.reserve(out.size() + message_encoded_size(m));
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            write_byte(out, T::kTag);
            wire::Writer writer(out);
            wire::value(writer, const_cast<T&>(v));
        },
        m);
}

Bytes message_encode(const WireMessage& m) {
    Bytes out;
    message_encode_into(m, out);
    return out;
}

std::optional<WireMessage> message_decode(ByteSpan bytes) {
    WireMessage out;
    if (decode_at(bytes, 1, out) != Outcome::Ok) return std::nullopt;
    return out;
}

std::optional<std::vector<LayoutScreen>> read_screen_list(ByteSpan in, std::size_t& pos) {
    wire::Reader reader(in, pos);
    std::vector<LayoutScreen> screens;
    wire::value(reader, screens);
    if (!reader.ok()) return std::nullopt;
    pos = reader.position();
    return screens;
}

void write_screen_list(Bytes& out, const std::vector<LayoutScreen>& screens) {
    wire::Writer writer(out);
    wire::value(writer, const_cast<std::vector<LayoutScreen>&>(screens));
}

}  // namespace korvane::protocol
