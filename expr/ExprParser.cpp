/*
 * Reads expression text by recursive descent and builds the node tree, checking operand and
 * argument types on the way. ParseExpr handles the operator levels from loosest to tightest, then
 * ParseOperand and ParsePrimary read single values; brackets and call arguments lead back to level
 * 0. The methods share the 1-based position Pos, which each moves past what it has read. Errors
 * are thrown with a position in the text, while a null node means that no operand was there and
 * the caller has to judge that. Numeric programs are attached last, once the tree is complete.
 */
#include "expr/ExprParser.h"

#include "base/SysUtils.h"
#include "base/Utf8.h"
#include "expr/ExprComponents.h"
#include "expr/ExprFunctions.h"
#include "expr/ExprMessages.h"
#include "expr/ExprNumProgram.h"
#include "expr/ExprPorts.h"
#include "model/KxReports.h"
#include "model/ModelMessages.h"

#include <charconv>

namespace kx {

namespace {

// The operator rows of levels 0 to 5, each tried in slot order, so that "<>"
// and "<=" win over "<" and ">=" over ">".
constexpr std::string_view OperatorRows[6][6] = {
    {"|"}, {"&"}, {"!"}, {"=", "<>", "<=", "<", ">=", ">"}, {"+", "-"}, {"*", "/"}};

bool IsDigit(char C) {
  return C >= '0' && C <= '9';
}
// ASCII only: bytes of accented or other UTF-8 letters do not start or continue a function name.
bool IsIdentStart(char C) {
  return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || C == '_';
}
bool IsIdentChar(char C) {
  return IsIdentStart(C) || IsDigit(C);
}
bool IsOneOf(char T, std::string_view Set) {
  return T != '\0' && Set.find(T) != std::string_view::npos;
}

char QueryFieldLetter(TRpFieldType T) {
  switch (T) {
  case flText:
    return tyText;
  // Booleans of a query count as numbers, so CheckTypes refuses such a field as a direct operand
  // of & or |.
  case flNumber:
  case flBool:
  case flObject:
  case flCounter:
  case flRecId:
    return tyNumber;
  case flDate:
    return tyDate;
  case flTime:
    return tyTime;
  default:
    return tyUnknown;
  }
}

[[noreturn]] void RaiseExpected(std::string_view Op, char Got, const std::string& Expected,
                                int32_t Pos) {
  throw ECalcError(
      Format(rsinvalidopfortypeexpected.Text(), {std::string(Op), TypeToStr(Got), Expected}), Pos);
}

} // namespace

// Gives null for blank text and for an empty pair of brackets. Text left over after a complete
// expression is an error.
TExpressionPtr TExpressionBuilder::Build(std::string_view AText) {
  if (!RecordSet) throw Exception("TExpressionBuilder.Build: no record set to parse against");
  Reset(AText);
  FNesting = 0;
  SkipBlanks();
  TExpressionPtr E = ParseExpr(0);
  if (E && !AtEnd()) RaiseUnexpected();
  // Waits for the finished tree because programs go to the largest subtrees that compile and keep
  // pointers to their field nodes.
  if (E) TNumProgram::AttachTo(*E);
  return E;
}

void TExpressionBuilder::RaiseUnexpected() const {
  throw ECalcError(Format(rsunexpectedtoken.Text(), {CharAtPos()}), Pos);
}

// Needed beside the nesting limit: 1+1+1+... opens no brackets, yet each operator puts one more
// level on the tree, which evaluation later descends recursively.
void TExpressionBuilder::CheckDepth(const TExpression& E) const {
  if (E.Depth > MaxTreeDepth) throw ECalcError(rsexprtoodeep, E.Position);
}

std::string_view TExpressionBuilder::FindOperator(int Level) {
  for (std::string_view Op : OperatorRows[Level]) {
    // Rows shorter than six entries are filled up with empty ones, so the first empty entry ends
    // the row.
    if (Op.empty()) break;
    if (SkipStr(Op)) return Op;
  }
  return {};
}

// Each level reads its operands from the next tighter one. In 1+2*3 level 4 takes 1, and level 5
// returns 2*3 as a whole for the right side. The loop groups to the left, so 8-3-2 is (8-3)-2,
// which is 3.
TExpressionPtr TExpressionBuilder::ParseExpr(int Level) {
  if (Level == 6) return ParseOperand();
  struct TNestGuard {
    int* Counter;
    ~TNestGuard() {
      if (Counter) --*Counter;
    }
  } Guard{nullptr};
  // Only level 0 is counted, as every bracket and argument enters there. The guard takes the count
  // back on errors too.
  if (Level == 0) {
    if (FNesting >= MaxNesting) throw ECalcError(rsexprtoodeep, Pos);
    Guard.Counter = &++FNesting;
  }

  bool Not = Level == 2 && SkipStr("!");
  int32_t Start = Pos;
  TExpressionPtr Left = ParseExpr(Level + 1);
  if (Not) {
    // The prefix applies to the whole operand of level 3: !a = b is not (a = b).
    char T = Left ? Left->ExprType() : tyUnknown;
    // A missing operand has type tyUnknown and is refused here, so no negation without an operand
    // is built.
    if (T != tyBoolean && T != tyAny) RaiseExpected("!", T, rsboolean, Start);
    Left = std::make_unique<TEUnary>(true, std::move(Left), Start);
    CheckDepth(*Left);
  }
  for (;;) {
    std::string_view Op = FindOperator(Level);
    if (Op.empty()) break;
    int32_t RightStart = Pos;
    TExpressionPtr Right = ParseExpr(Level + 1);
    // Catches "1 +" with nothing behind it and "() + 1" with empty brackets in front. Evaluation
    // relies on both operands being present.
    if (!Left || !Right) throw ECalcError(rsoperandexpected, RightStart);
    // Must come before the node is made, since that moves both operands away.
    CheckTypes(Op, *Left, *Right, Start, RightStart);
    Left = std::make_unique<TEBinary>(std::move(Left), std::move(Right), std::string(Op), Start);
    CheckDepth(*Left);
  }
  return Left;
}

// A minus sign binds tighter than any binary operator: -a*b is (-a)*b.
TExpressionPtr TExpressionBuilder::ParseOperand() {
  bool Neg = SkipStr("-");
  // Taken after the sign, so a negated operand is reported at the operand itself.
  int32_t Start = Pos;
  TExpressionPtr E;
  if (SkipStr("(")) {
    // An empty pair of brackets gives no node; the caller decides whether
    // that is an error.
    if (!SkipStr(")")) {
      E = ParseExpr(0);
      if (!SkipStr(")")) throw ECalcError(rsexpectedclosingbracketorop, Pos);
    }
  } else {
    E = ParsePrimary();
  }
  if (Neg) {
    char T = E ? E->ExprType() : tyUnknown;
    if (T != tyNumber && T != tyAny) RaiseExpected("-", T, rsnumber, Start);
    E = std::make_unique<TEUnary>(false, std::move(E), Start);
    CheckDepth(*E);
  }
  // A bracketed expression is moved to its opening bracket, so the division by zero in 1/(2-2) is
  // reported there.
  if (E) E->Position = Start;
  return E;
}

TExpressionPtr TExpressionBuilder::ParsePrimary() {
  if (AtEnd()) return nullptr;
  int32_t Start = Pos;
  char C = At(Pos);

  if (C == '\'' || C == '"') {
    // No escapes: a literal ends at the next quote of its kind, lines included.
    size_t Close = Text.find(C, size_t(Pos));
    if (Close == std::string::npos) throw ECalcError(rsendlineexpected, Start);
    // Pos counts from 1 and find from 0, so index Pos is the character after the quote. For 'ab'
    // at Pos 1, Close is 3, the text is the 2 characters from index 1, and Pos becomes 4, the
    // closing quote.
    auto Node = std::make_unique<TEString>(Text.substr(size_t(Pos), Close - size_t(Pos)), Start);
    Pos = int32_t(Close) + 1;
    SkipStr(std::string_view(&C, 1));
    return Node;
  }

  if (C == '[') return ParseFieldRef(Start);

  if (IsDigit(C) || C == '.') {
    int32_t End = Pos;
    // Takes the whole run of digits and points, so that 1.2.3 fails as one number below, where
    // from_chars stops at the second point short of Last.
    while (End <= Len && (IsDigit(At(End)) || At(End) == '.'))
      ++End;
    const char* First = Text.data() + (Pos - 1);
    const char* Last = Text.data() + (End - 1);
    double V = 0;
    auto [Ptr, Ec] = std::from_chars(First, Last, V, std::chars_format::fixed);
    if (Ec != std::errc() || Ptr != Last) throw ECalcError(rsinvalidnumber, Start);
    Pos = End;
    SkipBlanks();
    return std::make_unique<TENumber>(V, Start);
  }

  if (IsIdentStart(C)) {
    int32_t End = Pos;
    while (End <= Len && IsIdentChar(At(End)))
      ++End;
    std::string Name = Text.substr(size_t(Pos - 1), size_t(End - Pos));
    Pos = End;
    SkipBlanks();
    return ParseCall(std::move(Name), Start);
  }

  RaiseUnexpected();
}

TExpressionPtr TExpressionBuilder::ParseFieldRef(int32_t Start) {
  size_t From = size_t(Pos); // the byte after "["
  size_t Close = Text.find(']', From);
  if (Close == std::string::npos) throw ECalcError(rssqbrexpected, Start);
  // The name runs to the first closing bracket and keeps its blanks, so it cannot contain a "]"
  // itself.
  std::string Name = Text.substr(From, Close - From);
  if (Name.empty()) throw ECalcError(rsfieldnameempty, Start);

  TExpressionPtr Node;
  IExprRecordSet& RS = *RecordSet;
  const TReportData* Query = RS.QueryDesign();
  bool Prefixed = Name[0] == '!' || Name[0] == ':';
  if (Query && !Prefixed) {
    // A query's field is named as its grid column reads, by the caption:
    // the name users see is the one the value is read under.
    const TRpGridColumn* Column = Query->Grid.FindColumnByCaption(Name);
    const int I = Column ? Query->IndexOfFieldNameDS(Column->FieldName) : -1;
    // A hidden field gives the same error as one that does not exist.
    if (I < 0 || !Query->GetFieldVisible(I))
      throw ECalcError(Format(rsfieldnotfound.Text(), {Name}), Start);
    Node = std::make_unique<TEQueryField>(Name, QueryFieldLetter(Query->GetFieldType(I)), Query,
                                          &RS, Start);
  } else {
    // A query's "!" and ":" names are fields of the form it belongs to.
    IExprRecordSet* Target = Query && RS.Parent() ? RS.Parent() : &RS;
    TkxForm* Form = Target->Form();
    if (!Form) throw ECalcError(Format(rsfieldnotfound.Text(), {Name}), Start);
    const TkxComponent* C =
        FindFieldComponent(Target->Session().Forms(), *Form, Name, SkipLabels, Start);
    Node = std::make_unique<TEField>(Name, ComponentTypeLetter(C), Target, SkipLabels, SubFormRows,
                                     Start);
  }
  // Puts Pos on the closing bracket for SkipStr to take.
  Pos = int32_t(Close) + 1;
  SkipStr("]");
  return Node;
}

TExpressionPtr TExpressionBuilder::ParseCall(std::string Name, int32_t Start) {
  std::vector<TExpressionPtr> Args;
  std::vector<int32_t> Starts;
  // Brackets are optional: a bare name is a call without arguments.
  if (SkipStr("(")) {
    if (!CheckStr(")")) {
      // Text that ends after "F(" or "F(1," leaves the loop and fails at the check for the closing
      // bracket.
      while (!AtEnd()) {
        int32_t ArgStart = Pos;
        TExpressionPtr A = ParseExpr(0);
        if (!A) throw ECalcError(rsargexpected, ArgStart);
        Args.push_back(std::move(A));
        Starts.push_back(ArgStart);
        if (CheckStr(")")) break;
        if (!SkipStr(",")) throw ECalcError(rscommaexpected, Pos);
      }
    }
    if (!SkipStr(")")) throw ECalcError(rsargexpected, Pos);
  }

  // Built-ins shadow extension functions of the same name.
  std::string Upper = AsciiUpperCase(Name);
  int32_t Builtin = FindFunc(Upper);
  int32_t Extension = -1;
  bool Checked = true;
  std::string_view Letters;
  if (Builtin >= 0) {
    // Variadic built-ins skip the checks of both count and types; extension functions are always
    // checked.
    Checked = !BuiltinFunc(Builtin).IsVariadic();
    Letters = BuiltinFunc(Builtin).Args;
  } else {
    IExprSession& S = RecordSet->Session();
    Extension = S.FindExtFunc(Upper);
    if (Extension < 0) throw ECalcError(Format(rsfuncnotfound2.Text(), {Upper}), Start);
    Letters = S.ExtFunc(Extension).Args;
  }
  if (Checked) {
    // Letters has one type letter per parameter, so its length is the number of arguments
    // required.
    if (Args.size() != Letters.size())
      throw ECalcError(
          Format(rsinvalidnumberargsfunc.Text(), {Upper, int(Args.size()), int(Letters.size())}),
          Start);
    for (size_t I = 0; I < Args.size(); ++I) {
      char T = Args[I]->ExprType(), P = Letters[I];
      // An unknown-until-run type on either side passes here and is left to evaluation.
      if (T == tyAny || P == tyAny || T == P) continue;
      throw ECalcError(
          Format(rsincompatibleargoffunc.Text(), {int(I + 1), Upper, TypeToStr(T), TypeToStr(P)}),
          Starts[I]);
    }
  }
  auto Node = std::make_unique<TEFunction>(std::move(Name), std::move(Args), Builtin, Extension,
                                           RecordSet, Start);
  CheckDepth(*Node);
  return Node;
}

// Checks only what is known before evaluation; operands of type v pass, and ApplyBinaryOp judges
// their real values later.
void TExpressionBuilder::CheckTypes(std::string_view Op, const TExpression& L, const TExpression& R,
                                    int32_t LeftStart, int32_t RightStart) const {
  char A = L.ExprType(), B = R.ExprType();
  std::string OpText(Op);
  if (Op == "+") {
    // Texts join with "+"; dates and times take no arithmetic.
    if (!IsOneOf(A, "nsv"))
      throw ECalcError(Format(rsinvalidopfortype.Text(), {OpText, TypeToStr(A)}), LeftStart);
    if (!IsOneOf(B, "nsv")) RaiseExpected(Op, B, TypeToStr(A), RightStart);
    // Number and text each pass alone, but not together: 1 + 'a' is refused here, at the right
    // operand.
    if ((A == tyNumber && B == tyText) || (A == tyText && B == tyNumber))
      throw ECalcError(
          Format(rsopnotvalidfordifoperands.Text(), {OpText, TypeToStr(A), TypeToStr(B)}),
          RightStart);
    return;
  }
  if (Op == "*" || Op == "-" || Op == "/") {
    if (!IsOneOf(A, "nv")) RaiseExpected(Op, A, rsnumber, LeftStart);
    if (!IsOneOf(B, "nv")) RaiseExpected(Op, B, rsnumber, RightStart);
    return;
  }
  if (Op == "&" || Op == "|") {
    if (!IsOneOf(A, "bv")) RaiseExpected(Op, A, rsboolean, LeftStart);
    if (!IsOneOf(B, "bv")) RaiseExpected(Op, B, rsboolean, RightStart);
    return;
  }
  // Comparisons and the infix "!": statically a date compares only with a
  // date and a time only with a time.
  if (A == B || A == tyAny || B == tyAny) return;
  throw ECalcError(Format(rsopnotvalidfordifoperands.Text(), {OpText, TypeToStr(A), TypeToStr(B)}),
                   RightStart);
}

} // namespace kx
