#include "sql/SqlTree.h"

#include "base/Exceptions.h"

namespace kx {

TSQLElement* TSQLElementList::Elements(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError("List index (" + std::to_string(Index) + ") out of bounds");
  return FItems[static_cast<size_t>(Index)].get();
}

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
  size_t Pos = 0;
  while (Pos < Text.size()) {
    size_t End = Text.find_first_of("\r\n", Pos);
    if (End == std::string_view::npos) End = Text.size();
    if (!Result.empty()) Result += '\n';
    Result += "  ";
    Result.append(Text.substr(Pos, End - Pos));
    Pos = End;
    if (Pos < Text.size() && Text[Pos] == '\r') ++Pos;
    if (Pos < Text.size() && Text[Pos] == '\n') ++Pos;
  }
  return Result;
}

std::string PrintSQLList(const TSQLElementList* List, std::string_view Separator,
                         TSQLFormatOptions Options, int Indent) {
  std::string Result;
  if (!List) return Result;
  for (const auto& Item : *List) {
    if (!Result.empty()) Result += Separator;
    Result += PrintSQLOf(Item.get(), Options, Indent);
  }
  return Result;
}

} // namespace kx
