#pragma once
// Release notes as the update notice shows them. The notes may mix Markdown with simple HTML: HTML
// links become Markdown links, other HTML is reduced to text, and the result is rendered from
// Markdown into the rich-text HTML that the window's text element draws.
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace korvane::updater {

// Leaves out everything from a "<" up to and including the next ">", and a ">" outside a tag.
std::string strip_html_tags(std::string_view text);

// "<br ...>" -> line feed (an unclosed "<br" and what follows stay as they are), then the tags
// stripped, then &nbsp; &amp; &lt; &gt; &quot; &#39; decoded in one pass, so that "&amp;lt;" gives
// "&lt;".
std::string html_fragment_to_text(std::string_view text);

// Each <a href="T">text</a> (names in any case) -> [text without tags](T). An anchor without a
// target stays as it is; one without a closing tag leaves the rest of the notes unchanged.
std::string html_links_to_markdown(std::string_view text);

// Markdown -> HTML, raw HTML shown as text and images replaced by their descriptions, so that
// showing the notes never loads anything. The error is the parser's.
Result<std::string> markdown_to_html(std::string_view markdown);

struct RenderedNotes {
    std::string text;  // the notes as plain text (links in Markdown form)
    std::string html;  // the formatted notes
};

// The whole conversion: links, the text pass, and the Markdown rendering with its fallbacks (the
// text passed once more, then one plain paragraph; nothing for empty notes).
RenderedNotes render_release_notes(std::string_view notes);

}  // namespace korvane::updater
