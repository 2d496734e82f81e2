/*
 * Gives the statement tree its bounds-checked list access and the text building that its printers
 * share. Printing goes from the root down: a node asks its children for their text and joins it
 * with these helpers, which take the options as an argument and return new strings. No helper
 * keeps state between calls.
 */
#include "sql/SqlTree.h"

#include "base/Exceptions.h"

namespace kx {

TSQLElement* TSQLElementList::Elements(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError("List index (" + std::to_string(Index) + ") out of bounds");
  return FItems[static_cast<size_t>(Index)].get();
}

// The assignment destroys the old element, so pointers got earlier from Elements for this slot
// dangle. With a bad index the new element is freed as the exception unwinds, and the list is
// unchanged.
void TSQLElementList::SetElements(int Index, std::unique_ptr<TSQLElement> Element) {
  if (Index < 0 || Index >= Count())
    throw EListError("List index (" + std::to_string(Index) + ") out of bounds");
  FItems[static_cast<size_t>(Index)] = std::move(Element);
}

std::string QuoteSQLString(std::string_view Text, TSQLFormatOptions Options) {
  const char Quote = Options.Contains(TSQLFormatOption::sfoDoubleQuotes) ? '"' : '\'';
  std::string Result;
  Result.reserve(Text.size() + 2);
  Result += Quote;
  for (char C : Text) {
    // Only the enclosing quote is doubled: it's becomes 'it''s' in single quotes but stays "it's"
    // in double quotes.
    if (C == Quote) Result += Quote;
    Result += C;
  }
  Result += Quote;
  return Result;
}

std::string FormatKeyword(std::string_view Text, TSQLFormatOptions Options) {
  std::string Result(Text);
  if (!Options.Contains(TSQLFormatOption::sfoLowercaseKeyword)) return Result;
  for (char& C : Result)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C + ('a' - 'A'));
  return Result;
}

std::string ListSeparator(TSQLFormatOptions Options) {
  std::string Result = " , ";
  if (Options.Contains(TSQLFormatOption::sfoListNoSpaceBeforeComma)) Result.erase(0, 1);
  if (Options.Contains(TSQLFormatOption::sfoListNoSpaceAfterComma)) Result.pop_back();
  return Result;
}

TSQLLineBreakSeparators LineBreakSeparators(bool OnePerLine, bool IndentItems) {
  TSQLLineBreakSeparators Result;
  // IndentItems has no effect unless OnePerLine is set.
  if (!OnePerLine) {
    Result.Separator = ", ";
    return Result;
  }
  Result.Separator = ",\n";
  if (IndentItems) {
    Result.Prefix = "  ";
    Result.Indent = 2;
  }
  return Result;
}

std::string IndentLines(std::string_view Text) {
  std::string Result;
  if (Text.empty()) return Result;
  Result = "  ";
  char Quote = 0; // the quote of the quoted text the position is in, if any
  for (size_t Pos = 0; Pos < Text.size(); ++Pos) {
    const char C = Text[Pos];
    if (Quote) {
      Result += C;
      if (C != Quote) continue;
      // A doubled quote stands for one and does not end the text.
      if (Pos + 1 < Text.size() && Text[Pos + 1] == Quote) {
        Result += Quote;
        ++Pos;
        continue;
      }
      Quote = 0;
      continue;
    }
    if (C == '\'' || C == '"') {
      Quote = C;
      Result += C;
      continue;
    }
    if (C != '\r' && C != '\n') {
      Result += C;
      continue;
    }
    // CR LF counts as one break; stepping onto the LF also lets the test below see whether the
    // pair ends the text.
    if (C == '\r' && Pos + 1 < Text.size() && Text[Pos + 1] == '\n') ++Pos;
    // A trailing line break adds no empty line.
    if (Pos + 1 < Text.size()) Result += "\n  ";
  }
  return Result;
}

std::string PrintSQLList(const TSQLElementList* List, std::string_view Separator,
                         TSQLFormatOptions Options, int Indent) {
  std::string Result;
  if (!List) return Result;
  for (const auto& Item : *List) {
    // Testing the text so far, not an index, means a first item that prints as nothing leaves no
    // separator behind.
    if (!Result.empty()) Result += Separator;
    Result += PrintSQLOf(Item.get(), Options, Indent);
  }
  return Result;
}

} // namespace kx
