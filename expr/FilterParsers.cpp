#include "expr/FilterParsers.h"

#include "base/DateUtils.h"
#include "base/FormatSettings.h"
#include "base/SqlLiterals.h"
#include "base/StringList.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "base/TextScanners.h"
#include "base/Utf8.h"
#include "expr/ExprMessages.h"
#include "expr/ExprParser.h"
#include "expr/ExprTypes.h"
#include "model/FormLookups.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kx {

namespace {

// What the output ends with, so that a connective left dangling by a dropped
// condition can be closed: " and " or "  or ", the same followed by "(", or
// a "(" of its own. Tracked as the output grows, never read back from the
// text: a value ending in " and" is a value, not a connective.
enum class TTail { Other, And, Or, Paren, AndParen, OrParen };

bool IsConnective(char Kind, const std::string& Tok) {
  return Kind == tkOperator && (Tok == "&" || Tok == "|");
}

int32_t ToPos(size_t P) {
  return P > size_t(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                         : int32_t(P);
}

// The type name an item of an "in" list reads as, for the error message.
std::string TextTypeName(const std::string& Item) {
  int64_t I = 0;
  double D = 0;
  TDateTime T = 0;
  if (TryStrToInt64(Item, I) || TryStrToFloat(Item, D)) return rsnumber;
  if (TryStrToTime(Item, T)) return rstime;
  if (TryStrToDate(Item, T)) return rsdate;
  return rstext;
}

} // namespace

struct TSQLFilterParser::TState {
  std::string Out;
  TTail Tail = TTail::Other;
  std::vector<TTail> Opened; // the tail before each "(" still open

  std::string FS;        // the current field's column
  std::string Op;        // the current operator in its SQL form
  std::string Value;     // the value text
  int32_t ValuePos = 0;  // where the value text starts
  bool Optional = false; // the current condition is dropped when its value is Null
  bool Dropped = false;  // the condition just handled was dropped
  TExpressionPtr Tree;   // the last value's tree, kept until the next is built

  void Append(const std::string& Piece) {
    Out += Piece;
    Tail = TTail::Other;
  }
  void AppendConnective(bool And) {
    Out += And ? " and " : "  or ";
    Tail = And ? TTail::And : TTail::Or;
  }
  void OpenGroup() {
    Opened.push_back(Tail);
    Out += '(';
    Tail = Tail == TTail::And ? TTail::AndParen : Tail == TTail::Or ? TTail::OrParen : TTail::Paren;
  }
  // Closes a connective whose following condition was dropped.
  void CloseDanglingConnective() {
    if (Tail == TTail::And || Tail == TTail::AndParen)
      Append(" 1=1 ");
    else if (Tail == TTail::Or || Tail == TTail::OrParen)
      Append(" 1=0 ");
  }
  void CloseGroup() {
    CloseDanglingConnective();
    TTail Before = TTail::Other;
    if (!Opened.empty()) {
      Before = Opened.back();
      Opened.pop_back();
    }
    if (Tail == TTail::Paren) {
      // Every condition of the group was dropped: the group goes too.
      Out.pop_back();
      Tail = Before;
      return;
    }
    Append(")");
    // The connective after a group is always written.
    Optional = false;
    Dropped = false;
  }
};

std::string TSQLFilterParser::Parse(std::string_view AText) {
  Text = std::string(AText);
  Pos = 1;
  TokenPos = 1;
  enum { sField, sOperator, sValue, sConnective, sGroupEnd } State = sField;
  TState S;
  int Depth = 0;
  bool LastConnective = false; // a connective was read and no field after it yet
  int ParenDepth = 0;
  size_t P = 1;
  std::string Tok;
  char Kind = tkEnd;
  bool Reread = false;

  auto Raise = [](const std::string& Msg, int32_t At) -> void {
    throw EFilterParserError(Msg, At);
  };

  for (;;) {
    if (!Reread) {
      TokenPos = ToPos(P);
      Tok = NextToken(Text, P, Kind);
      Pos = ToPos(P);
    }
    Reread = false;
    // A NUL byte is a token of its own kind "\0", like the end; only the
    // end has no text.
    const bool AtEnd = Tok.empty();
    if (State != sValue && !AtEnd && (Kind == tkBlank || Kind == tkComment)) continue;

    switch (State) {
    case sField:
      if (!AtEnd && Kind == '{') {
        ++Depth;
        S.OpenGroup();
        continue;
      }
      if (!AtEnd && Kind == tkReference) {
        LastConnective = false;
        std::string Name = Tok.substr(1);
        if (!Name.empty() && Name.back() == ']') Name.pop_back();
        S.Optional = !Name.empty() && Name[0] == '?';
        if (S.Optional) Name.erase(0, 1);
        S.FS = GetFieldName(Name);
        if (S.FS.empty()) Raise(Format(rsfpsrcfldnotfound.Text(), {Name}), TokenPos);
        State = sOperator;
        continue;
      }
      if (AtEnd) break;
      Raise(rsfpsrcfldexcept, TokenPos);
      break;

    case sOperator: {
      std::string Lower = AsciiLowerCase(Tok);
      if (AtEnd || !(Kind == tkOperator || (Kind == tkName && (Lower == "in" || Lower == "notin"))))
        Raise(rsfpcmpopexpect, TokenPos);
      if (!CheckOp(Lower)) Raise(rsinvalidcmpop, TokenPos);
      S.Op = Lower == "==" ? " containing " : Lower == "#" ? " not containing " : Lower;
      S.Value.clear();
      ParenDepth = 0;
      S.ValuePos = Pos;
      State = sValue;
      continue;
    }

    case sValue:
      if (AtEnd || Kind == '}' || (ParenDepth == 0 && IsConnective(Kind, Tok))) {
        WriteComparison(S);
        if (AtEnd) break;
        State = Kind == '}' ? sGroupEnd : sConnective;
        Reread = true;
        continue;
      }
      S.Value += Tok;
      if (Kind == tkOperator && Tok == "(") ++ParenDepth;
      if (Kind == tkOperator && Tok == ")") --ParenDepth;
      continue;

    case sConnective:
      if (AtEnd || !IsConnective(Kind, Tok)) Raise(rsfpboolopexpect, TokenPos);
      // A dropped condition takes its following connective with it. The
      // connective counts as read either way: a filter ending in one is
      // malformed whatever its values are.
      if (!S.Dropped) S.AppendConnective(Tok == "&");
      LastConnective = true;
      State = sField;
      continue;

    case sGroupEnd:
      if (!AtEnd && Kind == '}') {
        S.CloseGroup();
        --Depth;
        continue;
      }
      if (!AtEnd && IsConnective(Kind, Tok)) {
        LastConnective = true;
        State = sConnective;
        Reread = true;
        continue;
      }
      if (AtEnd) break;
      Raise(rsfpboolopexpect, TokenPos);
      break;
    }
    break; // the end of the text
  }

  if (LastConnective) Raise(rsfpsrcfldexcept, Pos);
  if (Depth < 0) Raise(rscharlbrexpext, 1);
  if (Depth > 0) Raise(rscharrbrexpect, Pos);
  S.CloseDanglingConnective();
  return S.Out;
}

void TSQLFilterParser::RaiseIncompatible(const std::string& Got, int32_t At) {
  throw EFilterParserError(
      Format(rsincompatibletypessrcfieldandexpr.Text(), {Got, GetFieldTypeName()}), At);
}

void TSQLFilterParser::WriteComparison(TState& S) {
  Variant V;
  try {
    S.Tree.reset();
    S.Tree = Builder->Build(S.Value);
    if (!S.Tree) throw EFilterParserError(rsfpexprnotparsed, S.ValuePos);
    S.Tree->Calc(V);
  } catch (const ECalcError& E) {
    throw CarryNamedSource(EFilterParserError(E.Message(), S.ValuePos + E.Position - 1), E);
  }

  S.Dropped = false;
  if (V.IsNull()) {
    if (S.Optional) {
      S.Dropped = true;
      return;
    }
    const bool Negated = S.Op == "<>" || S.Op == " not containing " || S.Op == "notin";
    S.Append(S.FS + (Negated ? " is not null " : " is null "));
    return;
  }

  try {
    if (S.Op == "in" || S.Op == "notin") {
      WriteList(S, V);
      return;
    }
    std::string Text = FilterValueText(V);
    if (!CheckValue(Text)) RaiseIncompatible(VarTypeToStr(V), S.ValuePos);
    std::string Sql = GetValueSQL(Text);
    S.Append(Sql.empty() ? S.FS + S.Op + Text : Sql);
  } catch (const ESqlLiteralError& E) {
    throw EFilterParserError(E.Message(), S.ValuePos);
  }
}

void TSQLFilterParser::WriteList(TState& S, const Variant& V) {
  const bool In = S.Op == "in";
  TStringList Items;
  SplitString(Utf8LowerCase(FilterValueText(V)), ";", Items);
  bool WithEmpty = Items.Count() == 0;
  std::string Commas;      // items written by the parser: "a,b,"
  std::string Connectives; // comparisons of the hook, each followed by " or " / " and "
  for (int I = 0; I < Items.Count(); ++I) {
    if (Items[I].empty()) {
      WithEmpty = true;
      continue;
    }
    std::string Item = Items[I];
    if (!CheckValue(Item)) RaiseIncompatible(TextTypeName(Items[I]), S.ValuePos);
    std::string Sql = GetValueSQL(Item);
    if (Sql.empty())
      Commas += Item + ",";
    else
      Connectives += Sql + (In ? " or " : " and ");
  }

  std::string Out;
  if (!Commas.empty()) {
    Commas.pop_back();
    std::string List = (In ? "in (" : "not in (") + Commas + ")";
    Out = GetFieldTypeName() == rstext.Text() ? "lower(" + S.FS + ") " + List : S.FS + " " + List;
  }
  if (!Connectives.empty()) {
    Connectives.resize(Connectives.size() - 4);
    Out += (Out.empty() ? "" : In ? " or " : " and ") + Connectives;
  }
  if (WithEmpty) {
    // Without other items the Null test stands alone, for "notin" as for
    // "in" (a leading " and " would be a syntax error).
    const std::string Test = S.FS + (In ? " is null" : " is not null");
    Out += Out.empty() ? Test : (In ? " or " : " and ") + Test;
  }
  if (!Out.empty()) S.Append("(" + Out + ")");
}

std::string TSQLFilterParser::GetFieldName(const std::string& /*Name*/) {
  return "";
}

bool TSQLFilterParser::CheckValue(std::string& Value) {
  Value = SqlTextLiteral(Value);
  return true;
}

bool TSQLFilterParser::CheckOp(const std::string& Op) {
  return !Op.empty() && std::string_view("= <> <= >= == # in notin").find(Op) != std::string::npos;
}

std::string TSQLFilterParser::GetValueSQL(const std::string& /*Value*/) {
  return "";
}

std::string TSQLFilterParser::GetFieldTypeName() {
  return "";
}

namespace {

// The first or last moment of Time's whole unit of the format, in
// ten-thousandths of a second.
std::string TimeBound(TkxTimeFormat TimeFormat, TDateTime Time, bool End) {
  int H = 0, N = 0, Sec = 0, Ms = 0;
  DecodeTime(Time, H, N, Sec, Ms);
  const char* Tail = End ? "59:59:9999" : "00:00:0000";
  switch (TimeFormat) {
  case ttHH:
    return fmt::format("{:02}:{}", H, Tail);
  case ttHHMM:
    return fmt::format("{:02}:{:02}:{}", H, N, Tail + 3);
  case ttHHMMSS:
    break;
  }
  return fmt::format("{:02}:{:02}:{:02}:{}", H, N, Sec, Tail + 6);
}

} // namespace

std::string TimeBeginBound(TkxTimeFormat TimeFormat, TDateTime Time) {
  return TimeBound(TimeFormat, Time, false);
}

std::string TimeEndBound(TkxTimeFormat TimeFormat, TDateTime Time) {
  return TimeBound(TimeFormat, Time, true);
}

void TimeRangeBounds(TkxTimeFormat TimeFormat, std::string& Begin, std::string& End) {
  if (!Begin.empty()) Begin = TimeBeginBound(TimeFormat, StrToTime(Begin));
  if (!End.empty()) End = TimeEndBound(TimeFormat, StrToTime(End));
}

std::string FilterValueText(const Variant& V) {
  // A time of day has the day 0: its text is the time alone, which a time
  // field reads, not "30.12.1899 ..." that no time check accepts.
  if (V.IsDate() && std::trunc(V.GetDate()) == 0) return TimeToStr(V.GetDate());
  if (!V.IsDouble() && !V.IsCurrency()) return V.AsString();
  TFormatSettings FS = *DefaultFormatSettings();
  FS.DecimalSeparator = '.';
  return V.IsDouble() ? FloatToStr(V.GetDouble(), FS) : CurrToStr(V.GetCurrency(), FS);
}

} // namespace kx
