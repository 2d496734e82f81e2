// The search words of a drop-down list and their marking in the list's
// cells: the words the user typed are shown in bold wherever a cell
// contains them, letter case aside, in the cell's own letters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kx {

// The typed text's words: lower-cased character by character, split at
// every blank with empty words dropped (an empty word would be found at
// every position), longest first (by characters; equal lengths keep their
// order).
std::vector<std::string> SearchWords(std::string_view Typed);

// Text as HTML with every occurrence of the words in "<b>" and "</b>".
// Occurrences are found in the text lower-cased character by character,
// so positions in it are positions in Text; after each occurrence of a word
// its search goes on after it. Occurrences that share a character become
// one bold run (runs that merely touch stay apart); at most 1000 runs, and
// at most 8096 characters follow the last one. The marking works on the
// plain text, so a word never splits an escaped character such as "&lt;".
// Without words: the text escaped, nothing more.
std::string HighlightWords(std::string_view Text, const std::vector<std::string>& Words);

} // namespace kx
