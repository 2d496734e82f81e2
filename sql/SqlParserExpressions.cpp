// The expression grammar of the parser: a ladder of levels from OR down to
// the primaries (literals, names, parameters, calls, aggregates, CAST,
// EXTRACT, GEN_ID, UPPER and sub-selects).
#include "sql/SqlParser.h"

#include "base/Utf8.h"

#include <charconv>
#include <limits>

namespace kx {

using enum TSQLToken;
using enum TExpressionOption;
using ExprPtr = std::unique_ptr<TSQLExpression>;

namespace {

// Sets the parent of a subtree that was parsed before the node that owns it existed. A left
// operand is read first with the outer parent, and only the operator after it shows that a new
// node must go between the two.
template <class T>
std::unique_ptr<T> Adopted(std::unique_ptr<T> Child, TSQLElement* Parent) {
  // A null child passes through unchanged, so callers need no test of their own.
  if (Child) Child->Parent = Parent;
  return Child;
}

} // namespace

// Entry to the ladder for whole expressions, including the ones nested in parentheses, arguments
// and lists. The first token of the expression must be current; on return the first token that
// cannot continue it is current, and the caller decides whether that token is acceptable.
std::unique_ptr<TSQLExpression> TSQLParser::ParseExpression(TSQLElement* Parent,
                                                            TExpressionOptions Options) {
  // A nested expression runs through every level of the ladder, so it costs
  // the stack of several chain links.
  TDepthGuard Guard(*this, 4);
  return ParseOr(Parent, Options);
}

// OR is the loosest level and AND the next, as in Firebird: a OR b AND c is
// a OR (b AND c). One shared level would hand Firebird (a OR b) AND c.
ExprPtr TSQLParser::ParseOr(TSQLElement* Parent, TExpressionOptions Options) {
  // The guard starts at zero levels, so a lone operand costs nothing here. The loop does not
  // recurse, but each link puts the tree so far under a new left side: a OR b OR c becomes (a OR
  // b) OR c, one level deeper per OR. Deeper() counts those links, and the guard gives them back
  // when the chain is done.
  TDepthGuard Guard(*this, 0);
  ExprPtr Left = ParseAnd(Parent, Options);
  while (FToken == tsqlOR) {
    Guard.Deeper();
    NextToken();
    CheckNotEnd();
    auto B = MakeElement<TSQLBinaryExpression>(Parent);
    B->Left = Adopted(std::move(Left), B.get());
    B->Operation = TSQLBinaryOperation::boOr;
    // The right side is a whole AND chain, which is what makes AND bind tighter than OR.
    B->Right = ParseAnd(B.get(), Options);
    Left = std::move(B);
  }
  return Left;
}

// Same loop as ParseOr, one level tighter: its operands come from ParseNot, so NOT a AND b is (NOT
// a) AND b. The AND inside a BETWEEN does not arrive here, because ParseComparison reads it
// itself.
ExprPtr TSQLParser::ParseAnd(TSQLElement* Parent, TExpressionOptions Options) {
  TDepthGuard Guard(*this, 0);
  ExprPtr Left = ParseNot(Parent, Options);
  while (FToken == tsqlAND) {
    Guard.Deeper();
    NextToken();
    CheckNotEnd();
    auto B = MakeElement<TSQLBinaryExpression>(Parent);
    B->Left = Adopted(std::move(Left), B.get());
    B->Operation = TSQLBinaryOperation::boAnd;
    B->Right = ParseNot(B.get(), Options);
    Left = std::move(B);
  }
  return Left;
}

// A NOT in front of a condition negates the whole comparison, as Firebird
// reads it: NOT a = b is NOT (a = b).
ExprPtr TSQLParser::ParseNot(TSQLElement* Parent, TExpressionOptions Options) {
  if (FToken != tsqlNOT) return ParseComparison(Parent, Options);
  TDepthGuard Guard(*this);
  auto U = MakeElement<TSQLUnaryExpression>(Parent);
  NextToken();
  CheckNotEnd();
  U->Operation = TSQLUnaryOperation::uoNot;
  // Calls itself rather than ParseComparison so that NOT NOT a is accepted; each NOT holds its own
  // guard level while the rest is read.
  U->Operand = ParseNot(U.get(), Options);
  return U;
}

// Reads at most one comparison, with operands from ParseAddition. There is no loop, so in a = b =
// c the second "=" stays current for the caller. A negated operator such as NOT LIKE is built as
// the plain comparison and then wrapped in a NOT node, the same shape ParseNot gives for NOT a
// LIKE b.
ExprPtr TSQLParser::ParseComparison(TSQLElement* Parent, TExpressionOptions Options) {
  using enum TSQLBinaryOperation;
  static const TSQLTokens Operators{tsqlGT,   tsqlLT,      tsqlEQ,         tsqlGE, tsqlLE,
                                    tsqlNE,   tsqlBETWEEN, tsqlCONTAINING, tsqlIN, tsqlIS,
                                    tsqlLIKE, tsqlNOT,     tsqlSTARTING};
  // The operators that may follow a NOT standing after the left operand: a NOT IN (1) is accepted,
  // a NOT = b is not.
  static const TSQLTokens Negatable{tsqlBETWEEN, tsqlCONTAINING, tsqlIN,
                                    tsqlIS,      tsqlLIKE,       tsqlSTARTING};
  ExprPtr Left = ParseAddition(Parent, Options);
  if (!Operators.Contains(FToken)) return Left;
  TDepthGuard Guard(*this);
  TSQLToken Op = FToken;
  CheckNotEnd();
  NextToken();
  CheckNotEnd();
  bool Negated = false;
  // The token read as operator was NOT, so the real operator is the one behind it. Op is replaced
  // here, and the code below then never sees tsqlNOT as the operator.
  if (Op == tsqlNOT) {
    if (!Negatable.Contains(FToken)) RaiseUnexpected();
    Op = FToken;
    NextToken();
    Negated = true;
  } else if (FToken == tsqlNOT) {
    NextToken();
    // Only IS takes a NOT behind it, as in a IS NOT NULL. a = NOT b is refused here; with
    // parentheses, a = (NOT b) is accepted.
    if (Op != tsqlIS) RaiseUnexpected();
    Negated = true;
  }
  // The WITH of STARTING WITH is optional and leaves no trace in the tree.
  if (Op == tsqlSTARTING && FToken == tsqlWITH) NextToken();
  ExprPtr Result;
  if (Op == tsqlIN) {
    auto B = MakeElement<TSQLBinaryExpression>(Parent);
    B->Left = Adopted(std::move(Left), B.get());
    B->Operation = boIn;
    B->Right = ParseInOperand(B.get(), Options);
    Result = std::move(B);
  } else if (Op == tsqlBETWEEN) {
    auto T = MakeElement<TSQLTernaryExpression>(Parent);
    T->Left = Adopted(std::move(Left), T.get());
    T->Operation = TSQLTernaryOperation::toBetween;
    // The bounds are read at the addition level, which stops at AND. In a BETWEEN 1 AND 5 AND b =
    // 2 the first AND is consumed here as part of the BETWEEN, and the second is left for
    // ParseAnd.
    T->Middle = ParseAddition(T.get(), Options);
    Consume(tsqlAND);
    T->Right = ParseAddition(T.get(), Options);
    Result = std::move(T);
  } else {
    // The right side is parsed without a parent because its owner is not known yet: an ESCAPE
    // behind it makes it the middle of a ternary node, otherwise it is the right of a binary one.
    // Both branches set the parent through Adopted.
    ExprPtr Right = ParseAddition(nullptr, Options);
    if (Op == tsqlLIKE && FToken == tsqlESCAPE) {
      NextToken();
      auto T = MakeElement<TSQLTernaryExpression>(Parent);
      T->Left = Adopted(std::move(Left), T.get());
      T->Middle = Adopted(std::move(Right), T.get());
      T->Operation = TSQLTernaryOperation::toLikeEscape;
      T->Right = ParseAddition(T.get(), Options);
      Result = std::move(T);
    } else {
      auto B = MakeElement<TSQLBinaryExpression>(Parent);
      B->Left = Adopted(std::move(Left), B.get());
      B->Right = Adopted(std::move(Right), B.get());
      switch (Op) {
      case tsqlGT:
        B->Operation = boGT;
        break;
      case tsqlLT:
        B->Operation = boLT;
        break;
      case tsqlEQ:
        B->Operation = boEQ;
        break;
      case tsqlGE:
        B->Operation = boGE;
        break;
      case tsqlLE:
        B->Operation = boLE;
        break;
      case tsqlNE:
        B->Operation = boNE;
        break;
      case tsqlCONTAINING:
        B->Operation = boContaining;
        break;
      case tsqlIS:
        B->Operation = Negated ? boIsNot : boIs;
        // IS NOT has an operation of its own, so the flag is cleared; left set, it would wrap the
        // result in a second negation below.
        Negated = false;
        break;
      case tsqlLIKE:
        B->Operation = boLike;
        break;
      // STARTING is what remains: IN and BETWEEN were handled above, and a leading NOT was
      // replaced by the operator behind it.
      default:
        B->Operation = boStarting;
        break;
      }
      Result = std::move(B);
    }
  }
  if (!Negated) return Result;
  auto U = MakeElement<TSQLUnaryExpression>(Parent);
  U->Operation = TSQLUnaryOperation::uoNot;
  U->Operand = Adopted(std::move(Result), U.get());
  return U;
}

// Reads the right side of IN, either one sub-select or a list of expressions, and moves past the
// closing parenthesis in both cases. The options of the surrounding expression are not used.
ExprPtr TSQLParser::ParseInOperand(TSQLElement* Parent, TExpressionOptions) {
  Consume(tsqlBraceOpen);
  if (FToken == tsqlSELECT) {
    auto E = MakeElement<TSQLSelectExpression>(Parent);
    E->Select = ParseSelect(E.get(), {TSelectFlag::sfSingleTon});
    Consume(tsqlBraceClose);
    return E;
  }
  auto L = MakeElement<TSQLListExpression>(Parent);
  for (;;) {
    // An empty list is refused, since ")" cannot start an expression. With eoListValue as the only
    // option, an aggregate directly in the list is refused too, even within HAVING.
    L->List.Add(ParseExpression(L.get(), {eoListValue}));
    ExpectOneOf({tsqlCOMMA, tsqlBraceClose});
    if (FToken == tsqlBraceClose) break;
    NextToken();
  }
  NextToken();
  return L;
}

namespace {

// True for a number token that carries its own minus sign in the text.
bool IsNegativeNumber(TSQLToken T, const std::string& Text) {
  return (T == tsqlIntegerNumber || T == tsqlFloatNumber) && !Text.empty() && Text[0] == '-';
}

// Tells whether the number still fits 64 bits once its sign is taken off. "-5" gives 5 and fits;
// "-9223372036854775808" gives 9223372036854775808, one above the largest value, and does not.
// Floats are not held to this limit. The text must start with the sign, because the first
// character is skipped unchecked.
bool NegatedFits(TSQLToken T, const std::string& Text) {
  if (T != tsqlIntegerNumber) return true;
  try {
    SQLTokenToInteger(std::string_view(Text).substr(1), 64);
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

} // namespace

// Reads a chain of +, - and || from left to right on one level, so a - b - c is (a - b) - c. An
// operator may also be hidden in a negative number token, which is why the loop tests for both
// forms.
ExprPtr TSQLParser::ParseAddition(TSQLElement* Parent, TExpressionOptions Options) {
  using enum TSQLBinaryOperation;
  TDepthGuard Guard(*this, 0);
  ExprPtr Left = ParseMultiplication(Parent, Options);
  for (;;) {
    TSQLBinaryOperation Op;
    if (FToken == tsqlPLUS || FToken == tsqlMINUS || FToken == tsqlConcatenate) {
      Op = FToken == tsqlPLUS ? boAdd : FToken == tsqlMINUS ? boSubtract : boConcat;
      NextToken();
      CheckNotEnd();
    } else if (IsNegativeNumber(FToken, FTokenText)) {
      // The scanner reads a-5 as a and -5: the number starts the right side.
      // It is a subtraction of 5, as written and as Firebird names the
      // column (SUBTRACT, not ADD); only -9223372036854775808, whose digits
      // alone are no BIGINT, stays an addition of the negative number.
      Op = NegatedFits(FToken, FTokenText) ? boSubtract : boAdd;
      // No token is read in this branch: the number stays current and, without its sign, becomes
      // the first operand of the right side. a-5*2 thus becomes a - (5 * 2). When the sign is
      // kept, the operation is an addition, so the value is the same.
      if (Op == boSubtract) FTokenText.erase(0, 1);
    } else {
      break;
    }
    Guard.Deeper();
    auto B = MakeElement<TSQLBinaryExpression>(Parent);
    B->Left = Adopted(std::move(Left), B.get());
    B->Operation = Op;
    B->Right = ParseMultiplication(B.get(), Options);
    Left = std::move(B);
  }
  return Left;
}

// Same loop as ParseAddition for * and /, with operands from ParsePrefix: a / b * c is (a / b) *
// c. A negative number right after an operand is no operator here; it ends the chain and is left
// to ParseAddition.
ExprPtr TSQLParser::ParseMultiplication(TSQLElement* Parent, TExpressionOptions Options) {
  using enum TSQLBinaryOperation;
  TDepthGuard Guard(*this, 0);
  ExprPtr Left = ParsePrefix(Parent, Options);
  while (FToken == tsqlMUL || FToken == tsqlDIV) {
    Guard.Deeper();
    TSQLBinaryOperation Op = FToken == tsqlMUL ? boMultiply : boDivide;
    NextToken();
    CheckNotEnd();
    auto B = MakeElement<TSQLBinaryExpression>(Parent);
    B->Left = Adopted(std::move(Left), B.get());
    B->Operation = Op;
    B->Right = ParsePrefix(B.get(), Options);
    Left = std::move(B);
  }
  return Left;
}

// Takes at most one sign or NOT, and applies it to a primary or a parenthesised expression, so -a
// * b is (-a) * b. ParseNot has already taken a NOT in front of a condition; one arrives here from
// inside an operand, as in a + NOT b.
ExprPtr TSQLParser::ParsePrefix(TSQLElement* Parent, TExpressionOptions Options) {
  if (FToken != tsqlPLUS && FToken != tsqlMINUS && FToken != tsqlNOT)
    return ParseParentheses(Parent, Options);
  TSQLToken Op = FToken;
  NextToken();
  CheckNotEnd();
  // A plus sign leaves no node: +a and a give the same tree.
  if (Op == tsqlPLUS) return ParseParentheses(Parent, Options);
  ExprPtr Operand = ParseParentheses(Parent, Options);
  // A minus before a number is part of the number, as the scanner reads -5:
  // folded, - 5 and -5 give the same tree and print alike.
  if (Op == tsqlMINUS) {
    if (auto* L = dynamic_cast<TSQLLiteralExpression*>(Operand.get())) {
      // A literal that is already negative is not folded, so - -5 stays a unary minus over -5. The
      // test also keeps the lowest 64-bit value, which has no positive counterpart, from being
      // negated. Parentheses leave no node, so -(5) is folded like -5.
      if (auto* I = dynamic_cast<TSQLIntegerLiteral*>(L->Literal.get()); I && I->Value >= 0) {
        I->Value = -I->Value;
        return Operand;
      }
      if (auto* F = dynamic_cast<TSQLFloatLiteral*>(L->Literal.get());
          F && !F->Text.empty() && F->Text[0] != '-') {
        // Value and text must change together, because the text is what prints. The sign is looked
        // up in the text, since comparing the value with zero could not tell 0.0 from -0.0.
        F->Value = -F->Value;
        F->Text.insert(0, 1, '-');
        return Operand;
      }
    }
  }
  auto U = MakeElement<TSQLUnaryExpression>(Parent);
  U->Operation = Op == tsqlMINUS ? TSQLUnaryOperation::uoMinus : TSQLUnaryOperation::uoNot;
  U->Operand = Adopted(std::move(Operand), U.get());
  return U;
}

// Parentheses get no node of their own; the grouping survives in the shape of the tree. (a + b) *
// c is a product whose left side is a sum. Whatever uses the tree has to derive the needed
// parentheses from that shape.
ExprPtr TSQLParser::ParseParentheses(TSQLElement* Parent, TExpressionOptions Options) {
  if (FToken != tsqlBraceOpen) return ParsePrimary(Parent, Options);
  NextToken();
  ExprPtr Result;
  if (FToken == tsqlSELECT) {
    auto E = MakeElement<TSQLSelectExpression>(Parent);
    E->Select = ParseSelect(E.get(), {TSelectFlag::sfSingleTon});
    Result = std::move(E);
  } else {
    // The inner expression restarts at the loosest level and keeps the options, so whatever is
    // allowed or refused outside the parentheses is treated the same within them.
    Result = ParseExpression(Parent, Options);
  }
  if (FToken != tsqlBraceClose) RaiseError("Expected ).");
  NextToken();
  return Result;
}

// The bottom of the ladder: the current token alone selects the rule, and a token that starts no
// primary is an error. The branches return with the token after the primary current, which the
// loops above rely on to see the next operator.
ExprPtr TSQLParser::ParsePrimary(TSQLElement* Parent, TExpressionOptions Options) {
  switch (FToken) {
  case tsqlString:
  case tsqlIntegerNumber:
  case tsqlFloatNumber:
  case tsqlNULL:
  case tsqlUSER:
  case tsqlValue: {
    auto L = MakeElement<TSQLLiteralExpression>(Parent);
    L->Literal = ParseLiteral(L.get());
    // ParseLiteral leaves its token current, so it is passed here.
    NextToken();
    return L;
  }
  case tsqlIdentifier:
    return ParseIdentifierOrCall(Parent, Options);
  case tsqlCOLON: {
    // Parameters are refused in CHECK conditions and computed columns, where the expression
    // belongs to the schema.
    if (Options.Contains(eoCheckConstraint) || Options.Contains(eoTableConstraint) ||
        Options.Contains(eoComputedBy))
      RaiseUnexpected();
    NextToken();
    auto P = MakeElement<TSQLParameterExpression>(Parent);
    P->Identifier = CreateIdentifier(P.get());
    NextToken();
    return P;
  }
  case tsqlALL:
  case tsqlANY:
  case tsqlEXISTS:
  case tsqlSINGULAR:
  case tsqlSOME: {
    TDepthGuard Guard(*this);
    std::unique_ptr<TSQLSelectionExpression> E;
    switch (FToken) {
    case tsqlALL:
      E = MakeElement<TSQLAllExpression>(Parent);
      break;
    case tsqlANY:
      E = MakeElement<TSQLAnyExpression>(Parent);
      break;
    case tsqlEXISTS:
      E = MakeElement<TSQLExistsExpression>(Parent);
      break;
    case tsqlSINGULAR:
      E = MakeElement<TSQLSingularExpression>(Parent);
      break;
    default:
      E = MakeElement<TSQLSomeExpression>(Parent);
      break;
    }
    NextToken();
    Consume(tsqlBraceOpen);
    // No sfSingleTon here, unlike for a sub-select used as a value, so that flag does not refuse
    // the "*" of EXISTS (SELECT * FROM T).
    E->Select = ParseSelect(E.get(), {});
    Consume(tsqlBraceClose);
    return E;
  }
  case tsqlAVG:
  case tsqlCOUNT:
  case tsqlMAX:
  case tsqlMIN:
  case tsqlSUM:
    return ParseAggregate(Parent, Options);
  case tsqlCast:
    return ParseCast(Parent, Options);
  case tsqlExtract:
    return ParseExtract(Parent, Options);
  case tsqlGenID:
    return ParseGenId(Parent, Options);
  case tsqlUPPER: {
    TDepthGuard Guard(*this);
    auto F = MakeElement<TSQLFunctionCallExpression>(Parent);
    NextToken();
    F->Arguments = ParseValueList(F.get(), Options);
    // ParseValueList returns null for UPPER(), so the pointer is tested before the count.
    if (!F->Arguments || F->Arguments->Count() != 1)
      RaiseError("Only one argument for UPPER allowed");
    NextToken();
    F->FunctionName = "UPPER";
    return F;
  }
  default:
    RaiseUnexpected();
  }
}

// One token after the name decides: "(" makes it a function call, anything else a column with an
// optional qualifier and subscript. Name and quoting are copied first because NextToken replaces
// both.
ExprPtr TSQLParser::ParseIdentifierOrCall(TSQLElement* Parent, TExpressionOptions Options) {
  std::string Name = FTokenText;
  const bool Quoted = FTokenQuoted;
  NextToken();
  if (FToken == tsqlBraceOpen) {
    TDepthGuard Guard(*this);
    auto F = MakeElement<TSQLFunctionCallExpression>(Parent);
    F->FunctionName = std::move(Name);
    F->FunctionNameQuoted = Quoted;
    F->Arguments = ParseValueList(F.get(), Options);
    // ParseValueList stops on the ")", which is passed here.
    NextToken();
    return F;
  }
  // In a check without table columns a plain name is refused. VALUE still works because it is a
  // token of its own, read as a literal, and a function call has already returned above.
  if (Options.Contains(eoCheckConstraint) && !Options.Contains(eoTableConstraint))
    RaiseUnexpected();
  auto E = MakeElement<TSQLIdentifierExpression>(Parent);
  E->Identifier = MakeElement<TSQLIdentifierName>(E.get());
  E->Identifier->AddPart(Name, Quoted);
  // One dot is read, giving at most two parts such as T.A.
  if (FToken == tsqlDOT) {
    NextToken();
    Expect(tsqlIdentifier);
    E->Identifier->AddPart(FTokenText, FTokenQuoted);
    NextToken();
  }
  if (FToken != tsqlSquareBraceOpen) return E;
  NextToken();
  if (FToken == tsqlIntegerNumber) {
    // The 32-bit limit makes a larger number raise EConvertError, so the cast loses nothing.
    auto Index = static_cast<int32_t>(SQLTokenToInteger(FTokenText, 32));
    // -1 is the tree's mark of a plain column; it would print without its subscript.
    if (Index == -1) RaiseError("Array index -1 not supported");
    E->ElementIndex = Index;
  } else if (FToken == tsqlCOLON) {
    NextToken();
    E->IndexParameter = CreateIdentifier(E.get());
    // With a parameter as subscript the number is not known. The index gets a value other than -1,
    // so the column is not taken for one without a subscript, and IndexParameter holds the name.
    E->ElementIndex = std::numeric_limits<int32_t>::max();
  } else {
    RaiseError("Integer expression expected");
  }
  NextToken();
  Consume(tsqlSquareBraceClose);
  return E;
}

ExprPtr TSQLParser::ParseAggregate(TSQLElement* Parent, TExpressionOptions Options) {
  using enum TSQLAggregateFunction;
  // Aggregates are accepted just where the caller passed eoSelectvalue or eoHaving; in a WHERE
  // clause parsed with neither, SUM(A) is an error.
  if (!Options.Contains(eoSelectvalue) && !Options.Contains(eoHaving))
    RaiseError("Aggregate function not allowed.");
  TDepthGuard Guard(*this);
  auto A = MakeElement<TSQLAggregateFunctionExpression>(Parent);
  switch (FToken) {
  case tsqlAVG:
    A->Aggregate = afAVG;
    break;
  case tsqlCOUNT:
    A->Aggregate = afCount;
    break;
  case tsqlMAX:
    A->Aggregate = afMax;
    break;
  case tsqlMIN:
    A->Aggregate = afMin;
    break;
  default:
    A->Aggregate = afSum;
    break;
  }
  NextToken();
  Consume(tsqlBraceOpen);
  // The star arrives as the multiplication token. COUNT(*) leaves Expression null, so code that
  // walks the tree must look at Option first.
  if (FToken == tsqlMUL) {
    if (A->Aggregate != afCount) RaiseError("* allowed only in COUNT aggregate");
    A->Option = TSQLAggregateOption::aoAsterisk;
    NextToken();
  } else {
    if (FToken == tsqlALL) {
      A->Option = TSQLAggregateOption::aoAll;
      NextToken();
    } else if (FToken == tsqlDISTINCT) {
      A->Option = TSQLAggregateOption::aoDistinct;
      NextToken();
    }
    A->Expression = ParseExpression(A.get(), Options);
  }
  Consume(tsqlBraceClose);
  return A;
}

ExprPtr TSQLParser::ParseCast(TSQLElement* Parent, TExpressionOptions Options) {
  TDepthGuard Guard(*this);
  auto C = MakeElement<TSQLCastExpression>(Parent);
  NextToken();
  Consume(tsqlBraceOpen);
  C->Value = ParseExpression(C.get(), Options);
  // Expect checks AS without moving past it, because ParseTypeDefinition begins by reading the
  // token after the current one. Consuming AS here would skip the first word of the type.
  Expect(tsqlAs);
  C->NewType = ParseTypeDefinition(C.get(), {TParseTypeFlag::ptfCast});
  Consume(tsqlBraceClose);
  return C;
}

ExprPtr TSQLParser::ParseExtract(TSQLElement* Parent, TExpressionOptions Options) {
  // The order must match TSQLExtractElement, as the position found is cast to that type: "WEEK" is
  // position 2 and becomes the enumerator with value 2.
  static constexpr std::string_view Elements[] = {"YEAR",    "MONTH",      "WEEK", "DAY",
                                                  "WEEKDAY", "YEARDAY",    "HOUR", "MINUTE",
                                                  "SECOND",  "MILLISECOND"};
  TDepthGuard Guard(*this);
  NextToken();
  Consume(tsqlBraceOpen);
  Expect(tsqlIdentifier);
  auto E = MakeElement<TSQLExtractExpression>(Parent);
  // Compared in upper case, so year and YEAR are the same element; the error message shows the
  // word as written.
  const std::string Upper = AsciiUpperCase(FTokenText);
  size_t I = 0;
  while (I < std::size(Elements) && Elements[I] != Upper)
    ++I;
  if (I == std::size(Elements)) RaiseError("Invalid element for extract: " + FTokenText);
  E->Element = static_cast<TSQLExtractElement>(I);
  NextToken();
  Consume(tsqlFROM);
  E->Value = ParseExpression(E.get(), Options);
  Consume(tsqlBraceClose);
  return E;
}

// Reads GEN_ID(name, step): the generator must be an identifier, while the step may be any
// expression the options allow, as in GEN_ID(G, A + 1).
ExprPtr TSQLParser::ParseGenId(TSQLElement* Parent, TExpressionOptions Options) {
  TDepthGuard Guard(*this);
  NextToken();
  Consume(tsqlBraceOpen);
  auto G = MakeElement<TSQLGenIDExpression>(Parent);
  G->Generator = CreateIdentifier(G.get());
  NextToken();
  Consume(tsqlCOMMA);
  G->Value = ParseExpression(G.get(), Options);
  Consume(tsqlBraceClose);
  return G;
}

// The caller must have "(" current and must pass the ")" itself afterwards. The list is created
// with its first expression, which is why "()" returns null rather than an empty list. The
// expressions get Parent, the owner of the list, as their parent.
std::unique_ptr<TSQLElementList> TSQLParser::ParseValueList(TSQLElement* Parent,
                                                            TExpressionOptions Options) {
  Expect(tsqlBraceOpen);
  std::unique_ptr<TSQLElementList> List;
  do {
    NextToken();
    if (FToken == tsqlBraceClose) break;
    ExprPtr E = ParseExpression(Parent, Options);
    if (!List) List = std::make_unique<TSQLElementList>();
    List->Add(std::move(E));
    ExpectOneOf({tsqlCOMMA, tsqlBraceClose});
  } while (FToken != tsqlBraceClose);
  return List;
}

// Builds the node from the current token without reading on; ParsePrimary moves past it.
std::unique_ptr<TSQLLiteral> TSQLParser::ParseLiteral(TSQLElement* Parent) {
  switch (FToken) {
  case tsqlString: {
    auto L = MakeElement<TSQLStringLiteral>(Parent);
    L->Value = FTokenText;
    return L;
  }
  case tsqlIntegerNumber: {
    auto L = MakeElement<TSQLIntegerLiteral>(Parent);
    // The sign is part of the text, so the lowest 64-bit value can be read in one piece.
    L->Value = SQLTokenToInteger(FTokenText, 64);
    return L;
  }
  case tsqlFloatNumber: {
    auto L = MakeElement<TSQLFloatLiteral>(Parent);
    double V = 0;
    auto R = std::from_chars(FTokenText.data(), FTokenText.data() + FTokenText.size(), V);
    // The whole text must be used up: a number followed by leftover characters is rejected rather
    // than cut short.
    if (R.ec == std::errc::invalid_argument || R.ptr != FTokenText.data() + FTokenText.size())
      throw EConvertError("\"" + FTokenText + "\" is an invalid float");
    L->Value = V;
    // Firebird reads 1.50 as an exact NUMERIC of scale 2, so the text as
    // written is what must print: 1.00 / 3 is 0.33, 1.0 / 3 is 0.3.
    L->Text = FTokenText;
    return L;
  }
  case tsqlNULL:
    return MakeElement<TSQLNullLiteral>(Parent);
  case tsqlUSER:
    return MakeElement<TSQLUserLiteral>(Parent);
  case tsqlValue:
    return MakeElement<TSQLValueLiteral>(Parent);
  default:
    RaiseError("Invalid literal: \"" + FTokenText + "\"");
  }
}

} // namespace kx
