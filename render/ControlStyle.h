// The words of the small style rules the control and list renderers write:
// text alignment and vertical layout by their design codes; and the forms
// of design texts that pages need (picture URLs, font names, raw report
// texts).
#pragma once

#include <string>
#include <string_view>

namespace kx {

// 0 "left", 1 "right", 2 "center"; any other code gives "".
std::string AlignmentWord(int Code);
// 0 "top", 1 "middle", 2 "bottom"; any other code gives "".
std::string LayoutWord(int Code);
// A picture URL with its file-name part (after the last "/") percent-encoded:
// an image named by the author may hold blanks, "#", "?" or quotes, which
// would end the attribute or the path. The static file handler decodes it.
std::string PictureUrl(std::string_view Url);
// A font name as a style rule may hold it: without the characters that
// would end its quotes, the rule, the style attribute or the style element
// (' " \ ; { } < > and controls). No font's name has them.
std::string CssFontName(std::string_view Name);
// Page text of a design text that the report XML keeps raw (a report's
// name, its captions): the entities the designer wrote are decoded first
// (XmlToStr), so "&lt;" shows as "<" once, and a bare "<" is text too.
std::string RawXmlToPageText(std::string_view S);

} // namespace kx
