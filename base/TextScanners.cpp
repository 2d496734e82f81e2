/*
 * Cuts a text into tokens one call at a time, and tells whether a text mentions a name in brackets
 * or in quotes. The caller of NextToken keeps the position and passes it back in; no state stays
 * here between calls. Both bracket scans run through ReferenceExists and differ in its flag, while
 * the quoted scan is a plain substring search.
 */
#include "base/TextScanners.h"

#include "base/Utf8.h"

namespace kx {

namespace {

bool IsDigit(char C) {
  return C >= '0' && C <= '9';
}
bool IsLetter(char C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_';
}

// "/" is left out, because NextToken has to see first whether it opens a comment.
bool IsOperatorChar(char C) {
  switch (C) {
  case '#':
  case '&':
  case '(':
  case ')':
  case '*':
  case '+':
  case '-':
  case '<':
  case '=':
  case '>':
  case '|':
    return true;
  default:
    return false;
  }
}

// The common walk of the two field scans. A reference opens at "[" (for form
// fields only at "[!" or "[:"), and ends at "]", at "|" (form fields) or at the
// last byte of the text, which is then left out of the compared name; the
// stored designs have always been matched so.
bool ReferenceExists(std::string_view Name, std::string_view Text, bool FormFieldsOnly) {
  const std::string L = Utf8LowerCase(Name);
  const size_t Len = Text.size();
  bool Inside = false;
  size_t Start = 0;
  for (size_t I = 0; I < Len; ++I) {
    const char C = Text[I];
    if (C == '[') {
      if (!FormFieldsOnly) {
        Inside = true;
        Start = I + 1;
      } else if (I + 1 < Len && (Text[I + 1] == '!' || Text[I + 1] == ':')) {
        Inside = true;
        Start = I + 2;
      }
      continue;
    }
    if (!Inside) continue;
    // Leading marks move Start on, so "[!Name]" and "[Name]" compare alike; a mark further in
    // belongs to the name.
    if (I == Start && (C == '!' || C == ':')) {
      ++Start;
      continue;
    }
    const bool Ends = C == ']' || (FormFieldsOnly && C == '|') || I == Len - 1;
    if (!Ends) continue;
    // For the text "[!" the form field scan gets here with Start 2 and I 1, where I - Start would
    // wrap round.
    std::string_view Ref = Start < I ? Text.substr(Start, I - Start) : std::string_view();
    if (Utf8LowerCase(Ref) == L) return true;
    Inside = false;
  }
  return false;
}

} // namespace

std::string NextToken(std::string_view Text, size_t& Pos, char& Kind) {
  const size_t Len = Text.size();
  if (Pos < 1) Pos = 1; // positions are 1-based; 0 would read before the text
  if (Pos > Len) {
    Kind = tkEnd;
    return {};
  }
  const size_t Start = Pos - 1; // 0-based
  const char C = Text[Start];
  const auto U = static_cast<unsigned char>(C);
  size_t End = Start + 1; // 0-based, exclusive

  if (U >= 1 && U <= 32) {
    Kind = tkBlank;
    while (End < Len && static_cast<unsigned char>(Text[End]) >= 1 &&
           static_cast<unsigned char>(Text[End]) <= 32)
      ++End;
  } else if (C == '"' || C == '\'') {
    Kind = tkQuoted;
    // There is no escape for a quote: "'a''b'" gives two tokens, "'a'" and "'b'".
    size_t Close = Text.find(C, Start + 1);
    End = Close == std::string_view::npos ? Len : Close + 1;
  } else if (IsOperatorChar(C)) {
    Kind = tkOperator;
    // Joins "<=", "<>" and "->"; a parenthesis stays alone, so ")=" gives two tokens.
    if (C != '(' && C != ')' && End < Len && (Text[End] == '=' || Text[End] == '>')) ++End;
  } else if (C == '/' && End < Len && Text[End] == '/') {
    Kind = tkComment;
    size_t Eol = Text.find_first_of("\r\n", Start);
    End = Eol == std::string_view::npos ? Len : Eol;
  } else if (C == '/' && End < Len && Text[End] == '*') {
    Kind = tkComment;
    size_t Close = Text.find("*/", Start + 2);
    End = Close == std::string_view::npos ? Len : Close + 2;
  } else if (C == '/') {
    Kind = tkOperator;
  } else if (IsDigit(C)) {
    Kind = tkNumber;
    while (End < Len && (IsDigit(Text[End]) || Text[End] == '.'))
      ++End;
  } else if (IsLetter(C)) {
    Kind = tkName;
    while (End < Len && (IsLetter(Text[End]) || IsDigit(Text[End])))
      ++End;
  } else if (C == '[') {
    Kind = tkReference;
    size_t Close = Text.find(']', Start + 1);
    End = Close == std::string_view::npos ? Len : Close + 1;
  } else {
    // Bytes of letters outside ASCII end up here, one token for each byte.
    Kind = C;
  }
  // End is 0-based and exclusive, hence the 1: "ab+" read from Pos 1 has End 2 and leaves Pos on
  // 3, the "+".
  Pos = End + 1;
  return std::string(Text.substr(Start, End - Start));
}

bool FieldExistsInExpr(std::string_view Name, std::string_view Text) {
  return ReferenceExists(Name, Text, false);
}

bool FormFieldExistsInExpr(std::string_view Name, std::string_view Text) {
  return ReferenceExists(Name, Text, true);
}

bool QuotedNameExistsInExpr(std::string_view Name, std::string_view Text) {
  const std::string Lower = Utf8LowerCase(Text);
  const std::string_view T = Trim(Lower);
  if (T.empty()) return false;
  const std::string N = Utf8LowerCase(Name);
  // The quotes are part of the search, so "ab" is not found in "'abc'".
  return T.find("'" + N + "'") != std::string_view::npos ||
         T.find("\"" + N + "\"") != std::string_view::npos;
}

} // namespace kx
