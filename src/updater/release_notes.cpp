#include "updater/release_notes.hpp"

#include <md4c-html.h>

#include <array>
#include <optional>

#include "install/task.hpp"
#include "logging.hpp"
#include "util/text.hpp"

namespace korvane::updater {

namespace {

constexpr std::string_view kLogTarget = "korvane::updater";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Position of `needle` (lower-case ASCII) in `hay` from `from` on, ignoring ASCII case.
std::size_t find_nocase(std::string_view hay, std::string_view needle, std::size_t from) {
    if (needle.size() > hay.size()) return std::string_view::npos;
    for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && lower(hay[i + k]) == needle[k]) ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The href target of an opening tag, trimmed; none when the tag has no usable one.
std::optional<std::string> href_of(std::string_view tag) {
    std::size_t at = find_nocase(tag, "href", 0);
    if (at == std::string_view::npos) return std::nullopt;
    at = tag.find('=', at + 4);
    if (at == std::string_view::npos) return std::nullopt;
    ++at;
    while (at < tag.size() && is_space(tag[at])) ++at;
    if (at >= tag.size()) return std::nullopt;
    std::string_view value;
    if (tag[at] == '"' || tag[at] == '\'') {
        const std::size_t end = tag.find(tag[at], at + 1);
        if (end == std::string_view::npos) return std::nullopt;
        value = tag.substr(at + 1, end - at - 1);
    } else {
        std::size_t end = at;
        while (end < tag.size() && !is_space(tag[end]) && tag[end] != '>') ++end;
        value = tag.substr(at, end - at);
    }
    value = trim(value);
    if (value.empty()) return std::nullopt;
    return std::string(value);
}

// md4c writes an image as <img src="..." alt="DESCRIPTION"[ title="..."]> with every attribute
// escaped, so its own tags are the only "<img src=" in the output and the first '"' after alt=" ends
// the description. The text element would fetch the source, so the tag gives way to the description.
std::string drop_images(std::string html) {
    static constexpr std::string_view kOpen = "<img src=\"";
    static constexpr std::string_view kAlt = "\" alt=\"";
    std::string out;
    std::size_t pos = 0;
    while (true) {
        const std::size_t at = html.find(kOpen, pos);
        if (at == std::string::npos) break;
        const std::size_t alt = html.find(kAlt, at + kOpen.size());
        const std::size_t alt_end = alt == std::string::npos ? alt : html.find('"', alt + kAlt.size());
        const std::size_t close = alt_end == std::string::npos ? alt_end : html.find('>', alt_end);
        if (close == std::string::npos) {
            // Not md4c's shape: leave out everything from the tag on rather than hand a source over.
            out.append(html, pos, at - pos);
            return out;
        }
        out.append(html, pos, at - pos);
        out.append(html, alt + kAlt.size(), alt_end - alt - kAlt.size());
        pos = close + 1;
    }
    out.append(html, pos, std::string::npos);
    return out;
}

void append_output(const MD_CHAR* text, MD_SIZE size, void* user) {
    static_cast<std::string*>(user)->append(text, size);
}

}  // namespace

std::string strip_html_tags(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool in_tag = false;
    for (char c : text) {
        if (c == '<') {
            in_tag = true;
        } else if (c == '>') {
            in_tag = false;
        } else if (!in_tag) {
            out += c;
        }
    }
    return out;
}

std::string html_fragment_to_text(std::string_view text) {
    std::string breaks;
    breaks.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t at = find_nocase(text, "<br", pos);
        if (at == std::string_view::npos) break;
        const std::size_t close = text.find('>', at + 3);
        if (close == std::string_view::npos) break;
        breaks.append(text.substr(pos, at - pos));
        breaks += '\n';
        pos = close + 1;
    }
    breaks.append(text.substr(std::min(pos, text.size())));

    const std::string stripped = strip_html_tags(breaks);
    static constexpr std::array<std::pair<std::string_view, char>, 6> kEntities{{
        {"&nbsp;", ' '}, {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''},
    }};
    std::string out;
    out.reserve(stripped.size());
    for (std::size_t i = 0; i < stripped.size();) {
        bool decoded = false;
        if (stripped[i] == '&') {
            for (const auto& [name, ch] : kEntities) {
                if (std::string_view(stripped).substr(i, name.size()) == name) {
                    out += ch;
                    i += name.size();
                    decoded = true;
                    break;
                }
            }
        }
        if (!decoded) out += stripped[i++];
    }
    return out;
}

std::string html_links_to_markdown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = find_nocase(text, "<a", pos);
        if (open == std::string_view::npos) break;
        out.append(text.substr(pos, open - pos));
        const std::size_t gt = text.find('>', open + 2);
        if (gt == std::string_view::npos) {
            out.append(text.substr(open));
            return out;
        }
        const std::string_view tag = text.substr(open, gt - open + 1);
        const auto target = href_of(tag);
        if (!target) {
            out.append(tag);
            pos = gt + 1;
            continue;
        }
        const std::size_t end = find_nocase(text, "</a>", gt + 1);
        if (end == std::string_view::npos) {
            out.append(text.substr(open));
            return out;
        }
        out += '[';
        out += strip_html_tags(text.substr(gt + 1, end - gt - 1));
        out += "](";
        out += *target;
        out += ')';
        pos = end + 4;
    }
    if (pos < text.size()) out.append(text.substr(pos));
    return out;
}

Result<std::string> markdown_to_html(std::string_view markdown) {
    std::string html;
    const int rc = md_html(markdown.data(), static_cast<MD_SIZE>(markdown.size()), &append_output, &html,
                           MD_DIALECT_GITHUB | MD_FLAG_NOHTML, MD_HTML_FLAG_SKIP_UTF8_BOM);
    if (rc != 0) return fail("the Markdown parser gave up (code " + std::to_string(rc) + ")");
    return drop_images(std::move(html));
}

RenderedNotes render_release_notes(std::string_view notes) {
    RenderedNotes r;
    r.text = html_fragment_to_text(html_links_to_markdown(notes));
    auto html = markdown_to_html(r.text);
    if (!html) {
        logging::warn(kLogTarget, "[update] markdown parse failed; falling back to sanitized text: {}",
                      html.error().text);
        html = markdown_to_html(html_fragment_to_text(r.text));
    }
    if (html) {
        r.html = std::move(*html);
    } else if (!r.text.empty()) {
        r.html = "<p>" + install::xml_escape(r.text) + "</p>";
    }
    return r;
}

}  // namespace korvane::updater
