// Page templates: text files in the html folder whose placeholders in
// square brackets are filled one after the other, each at its first
// occurrence in the text as it reads at that moment. A value inserted
// earlier that holds a later placeholder's text therefore receives that
// later value; copies the template repeats stay as they are.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace kx {

using TPlaceholderValue = std::pair<std::string_view, std::string_view>;

// Replaces, in the given order, the first occurrence of each placeholder
// (case-sensitive) in Text by its value; missing placeholders are skipped.
void FillPlaceholders(std::string& Text, std::initializer_list<TPlaceholderValue> Values);

// Reads the template Name from GetHtmlPath() and fills it; a template that
// cannot be read raises the file error of LoadTextFile. The text read is
// kept in memory and read again when the file's time, size or inode changes,
// as seen by a stat at most a second old: an edit shows within a second.
std::string FillTemplate(std::string_view Name, std::initializer_list<TPlaceholderValue> Values);

} // namespace kx
