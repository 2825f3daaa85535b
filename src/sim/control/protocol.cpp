#include "sim/control/protocol.hpp"

#include <fmt/format.h>

namespace korvane::sim {

namespace {

bool must_escape(unsigned char c) { return c <= 0x20 || c == 0x7f || c == '%'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string escape_token(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (char c : raw) {
        if (must_escape(static_cast<unsigned char>(c))) {
            out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
        } else {
            out += c;
        }
    }
    return out;
}

Result<std::string> unescape_token(std::string_view escaped) {
    std::string out;
    out.reserve(escaped.size());
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        if (c == '%') {
            const int hi = i + 1 < escaped.size() ? hex_value(escaped[i + 1]) : -1;
            const int lo = i + 2 < escaped.size() ? hex_value(escaped[i + 2]) : -1;
            if (hi < 0 || lo < 0) return fail(fmt::format("'%' at byte {} is not followed by two hex digits", i));
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (must_escape(static_cast<unsigned char>(c))) {
            return fail(fmt::format("unescaped byte 0x{:02X} at byte {}", static_cast<unsigned char>(c), i));
        } else {
            out += c;
        }
    }
    return out;
}

Result<std::vector<std::string>> split_control_line(std::string_view line) {
    if (line.size() > kMaxControlLine) return fail(fmt::format("line longer than {} bytes", kMaxControlLine));
    std::vector<std::string> tokens;
    std::size_t start = 0;
    for (;;) {
        auto end = line.find(' ', start);
        auto token = line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        auto raw = unescape_token(token);
        if (!raw) return fail(fmt::format("token {}: {}", tokens.size(), raw.error().text));
        tokens.push_back(std::move(*raw));
        if (end == std::string_view::npos) return tokens;
        start = end + 1;
    }
}

std::string join_control_line(const std::vector<std::string>& tokens) {
    std::string out;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (i) out += ' ';
        out += escape_token(tokens[i]);
    }
    return out;
}

Result<ControlRequest> parse_control_request(std::string_view line) {
    if (line.empty()) return fail("empty request");
    auto tokens = split_control_line(line);
    if (!tokens) return fail(tokens.error().with_context("malformed request"));
    if (tokens->front().empty()) return fail("malformed request: no verb before the first space");
    ControlRequest request{std::move(tokens->front()), {}};
    request.args.assign(std::make_move_iterator(tokens->begin() + 1), std::make_move_iterator(tokens->end()));
    return request;
}

std::string format_control_request(const ControlRequest& request) {
    std::vector<std::string> tokens{request.verb};
    tokens.insert(tokens.end(), request.args.begin(), request.args.end());
    return join_control_line(tokens);
}

std::string format_control_reply(const ControlReply& reply) {
    if (reply.error) return "error " + escape_token(*reply.error);
    std::vector<std::string> tokens{"ok"};
    tokens.insert(tokens.end(), reply.values.begin(), reply.values.end());
    return join_control_line(tokens);
}

Result<ControlReply> parse_control_reply(std::string_view line) {
    auto tokens = split_control_line(line);
    if (!tokens) return fail(tokens.error().with_context("malformed reply"));
    const std::string& head = tokens->front();
    if (head == "error" && tokens->size() == 2) return ControlReply{std::move((*tokens)[1]), {}};
    if (head != "ok") return fail("malformed reply: neither \"ok\" nor \"error MESSAGE\"");
    ControlReply reply;
    reply.values.assign(std::make_move_iterator(tokens->begin() + 1), std::make_move_iterator(tokens->end()));
    return reply;
}

}  // namespace korvane::sim
