/*
 * Prints the expressions, names and data types of the statement tree back as Firebird SQL. A
 * printer takes its children's text through PrintSQLOf, where an absent child is empty text, and
 * adds its keywords through FormatKeyword. Operators put parentheses back from the kind of operand
 * and its WantsParentheses answer, so that the text groups as the tree does. Printing changes
 * nothing in the tree; the name setters do, and they keep FName and FParts in step.
 */
#include "sql/SqlTreeExpressions.h"

#include "base/CompilerQuirks.h"
#include "base/Utf8.h"
#include "sql/SqlIdentifiers.h"
#include "sql/SqlTreeSelect.h"

#include <charconv>
#include <cmath>

namespace kx {

namespace {

// A nil pointer gives false, since dynamic_cast of nil yields nil, so callers may pass an optional
// operand unchecked.
bool IsNotExpression(const TSQLExpression* E) {
  auto* U = dynamic_cast<const TSQLUnaryExpression*>(E);
  return U && U->Operation == TSQLUnaryOperation::uoNot;
}

std::string Parenthesised(std::string Text) {
  return "(" + Text + ")";
}

// A double as Firebird reads it back: 15 significant digits, "." whatever the
// process settings say, and always a point or an exponent, since a bare "2"
// would be an integer and turn 1.0/2 into integer division.
std::string FormatSQLFloat(double V) {
  if (std::isnan(V)) return "(0E0 / 0E0)";
  if (std::isinf(V)) return V > 0 ? "1E999" : "-1E999";
  char Buf[64];
  // The general format turns to an exponent below 1E-4 and from 1E15 up, where 15 digits no longer
  // hold the integer part. In between, 2.0 comes out as "2" and gets its ".0" at the end.
  auto R = std::to_chars(Buf, Buf + sizeof Buf, V, std::chars_format::general, 15);
  std::string S(Buf, R.ptr);
  size_t E = S.find('e');
  if (E != std::string::npos) {
    // "1.5e-05" becomes "1.5E-5", "1e+20" becomes "1E20".
    std::string Mantissa = S.substr(0, E);
    size_t P = E + 1;
    bool Negative = S[P] == '-';
    if (S[P] == '-' || S[P] == '+') ++P;
    while (P + 1 < S.size() && S[P] == '0')
      ++P;
    return Mantissa + "E" + (Negative ? "-" : "") + S.substr(P);
  }
  if (S.find('.') == std::string::npos) S += ".0";
  return S;
}

} // namespace

// --- literals ---

std::string TSQLNullLiteral::PrintSQL(TSQLFormatOptions Options, int) const {
  return FormatKeyword("NULL", Options);
}

std::string TSQLUserLiteral::PrintSQL(TSQLFormatOptions Options, int) const {
  return FormatKeyword("USER", Options);
}

std::string TSQLValueLiteral::PrintSQL(TSQLFormatOptions Options, int) const {
  return FormatKeyword("VALUE", Options);
}

std::string TSQLIntegerLiteral::PrintSQL(TSQLFormatOptions, int) const {
  return std::to_string(Value);
}

std::string TSQLFloatLiteral::PrintSQL(TSQLFormatOptions, int) const {
  // The stored text wins over Value, so code that changes Value must clear or replace Text too, or
  // the old number is printed.
  if (!Text.empty()) return Text;
  return FormatSQLFloat(Value);
}

std::string TSQLStringLiteral::PrintSQL(TSQLFormatOptions Options, int) const {
  return QuoteSQLString(Value, Options);
}

// --- identifier names ---

void TSQLIdentifierName::SetName(std::string_view Name) {
  FName.assign(Name);
  FParts.clear();
  if (Name.empty()) return;
  size_t Pos = 0;
  for (;;) {
    // With no dot left, Dot - Pos is at least the rest of the name and substr stops at its end.
    // "A.B" gives the parts A and B; "A." gives A and an empty part.
    size_t Dot = Name.find('.', Pos);
    FParts.push_back({std::string(Name.substr(Pos, Dot - Pos)), false});
    if (Dot == std::string_view::npos) break;
    Pos = Dot + 1;
  }
}

// Keeps a dot as part of the name: "A.B" stays one quoted part, where SetName would make two
// unquoted ones. An empty name still adds one part here, while SetName adds none.
void TSQLIdentifierName::SetQuotedName(std::string_view Name) {
  FName.assign(Name);
  FParts.clear();
  FParts.push_back({std::string(Name), true});
}

void TSQLIdentifierName::AddPart(std::string_view Text, bool Quoted) {
  // The test is on FParts, not FName, so that FName stays the parts joined by dots even when the
  // first part is empty.
  if (!FParts.empty()) FName += '.';
  FName.append(Text);
  FParts.push_back({std::string(Text), Quoted});
}

std::string TSQLIdentifierName::PrintSQL(TSQLFormatOptions Options, int) const {
  // The first option set in this order wins: single, double, then back quotes. With none of them,
  // the parts are formatted one by one with their own Quoted flags, and the dots between them stay
  // outside the quotes.
  char Quote = 0;
  if (Options.Contains(TSQLFormatOption::sfoSingleQuoteIdentifier))
    Quote = '\'';
  else if (Options.Contains(TSQLFormatOption::sfoDoubleQuoteIdentifier))
    Quote = '"';
  else if (Options.Contains(TSQLFormatOption::sfoBackQuoteIdentifier))
    Quote = '`';
  std::string Result;
  if (Quote) {
    // The whole name in one pair of quotes; a quote inside is doubled so the
    // name cannot end the quoted text early.
    Result += Quote;
    for (char C : FName) {
      if (C == Quote) Result += Quote;
      Result += C;
    }
    Result += Quote;
    return Result;
  }
  for (const TSQLNamePart& Part : FParts) {
    if (!Result.empty()) Result += '.';
    Result += FormatSQLNamePart(Part.Text, Part.Quoted);
  }
  return Result;
}

// --- expressions ---

std::string TSQLLiteralExpression::PrintSQL(TSQLFormatOptions Options, int) const {
  return PrintSQLOf(Literal.get(), Options, 0);
}

std::string TSQLIdentifierExpression::PrintSQL(TSQLFormatOptions Options, int) const {
  std::string Result = PrintSQLOf(Identifier.get(), Options, 0);
  // A parameter index goes before a fixed one, and -1 means no index: ElementIndex 3 prints as
  // NAME[3], a parameter IDX as NAME[:IDX].
  if (IndexParameter)
    Result += "[:" + IndexParameter->PrintSQL(Options, 0) + "]";
  else if (ElementIndex != -1)
    Result += "[" + std::to_string(ElementIndex) + "]";
  return Result;
}

std::string TSQLParameterExpression::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  return ":" + PrintSQLOf(Identifier.get(), Options, Indent);
  KX_GCC12_NO_FALSE_RESTRICT_END
}

std::string TSQLListExpression::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  return Parenthesised(PrintSQLList(&List, ListSeparator(Options), Options, Indent));
}

TSQLSelectionExpression::TSQLSelectionExpression(TSQLElement* AParent) : TSQLExpression(AParent) {}

TSQLSelectionExpression::~TSQLSelectionExpression() = default;

std::string TSQLSelectionExpression::PrintSQL(TSQLFormatOptions Options, int) const {
  std::string Text = PrintSQLOf(Select.get(), Options, 0);
  // An empty word leaves the select bare, unlike TSQLSelectExpression, which puts it in
  // parentheses in every case.
  std::string_view W = Word();
  if (W.empty()) return Text;
  return FormatKeyword(W, Options) + " (" + Text + ")";
}

std::string TSQLSelectExpression::PrintSQL(TSQLFormatOptions Options, int) const {
  return Parenthesised(PrintSQLOf(Select.get(), Options, 0));
}

std::string TSQLUnaryExpression::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  // The text is built first because the minus case looks at its first character: an integer
  // literal -5 comes out as -(-5). NOT needs no such test, as it puts parentheses around its
  // operand whatever that is.
  std::string Text = PrintSQLOf(Operand.get(), Options, Indent);
  if (Operation == TSQLUnaryOperation::uoNot)
    return FormatKeyword("NOT", Options) + " (" + Text + ")";
  // A compound operand keeps its parentheses (-(A + B) is not -A + B), and a
  // negative operand gets them so the two minus signs never read as "--",
  // which starts a comment.
  if (Operand && (Operand->WantsParentheses() || IsNotExpression(Operand.get()) ||
                  (!Text.empty() && Text[0] == '-')))
    Text = Parenthesised(std::move(Text));
  return "-" + Text;
}

std::string_view SQLBinaryOperationText(TSQLBinaryOperation Op) {
  // The texts are found by enum value, so they must stand in the order of TSQLBinaryOperation: a
  // member inserted there without a text at the same index here makes the later operators print
  // the wrong word. A value past the end gives empty text.
  static constexpr std::string_view Texts[] = {
      "AND", "OR", "=", "<",  ">",  "<=",     ">=",   "<>",         "||",           "+",
      "-",   "*",  "/", "IN", "IS", "IS NOT", "LIKE", "CONTAINING", "STARTING WITH"};
  auto I = static_cast<size_t>(Op);
  return I < std::size(Texts) ? Texts[I] : std::string_view();
}

// Concatenation counts as arithmetic because it too binds tighter than a comparison, so
// TSQLTernaryExpression can leave it bare.
bool IsSQLArithmeticOperation(TSQLBinaryOperation Op) {
  using enum TSQLBinaryOperation;
  return Op == boConcat || Op == boAdd || Op == boSubtract || Op == boMultiply || Op == boDivide;
}

// No precedence is worked out here: apart from NOT, an operand is grouped only if its
// WantsParentheses answers true. For (A + B) * C the left operand must say so, or the text would
// be A + B * C, which multiplies first.
std::string TSQLBinaryExpression::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  const bool Logical =
      Operation == TSQLBinaryOperation::boAnd || Operation == TSQLBinaryOperation::boOr;
  // NOT binds looser than a comparison in Firebird: "NOT (A) = B" would negate
  // the comparison, so a NOT operand of anything but AND and OR is wrapped.
  auto Operand = [&](const TSQLExpression* E) {
    std::string Text = PrintSQLOf(E, Options, Indent);
    if (E && (E->WantsParentheses() || (!Logical && IsNotExpression(E))))
      Text = Parenthesised(std::move(Text));
    return Text;
  };
  std::string Result = Operand(Left.get());
  Result += Logical && Options.Contains(TSQLFormatOption::sfoOneLogicalPerLine) ? '\n' : ' ';
  Result += FormatKeyword(SQLBinaryOperationText(Operation), Options);
  Result += ' ';
  Result += Operand(Right.get());
  return Result;
}

// Wrapping goes by node kind and does not ask WantsParentheses. X BETWEEN (A AND B) AND C needs
// its parentheses because the first AND would otherwise be read as the one that separates the two
// bounds.
std::string TSQLTernaryExpression::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  // Arithmetic operands print bare as they bind tighter; a comparison, a
  // logical operator or NOT inside BETWEEN ... AND would regroup, so it is
  // wrapped.
  auto Operand = [&](const TSQLExpression* E) {
    std::string Text = PrintSQLOf(E, Options, Indent);
    if (!E) return Text;
    auto* B = dynamic_cast<const TSQLBinaryExpression*>(E);
    bool Wrap = (B && !IsSQLArithmeticOperation(B->Operation)) ||
                dynamic_cast<const TSQLTernaryExpression*>(E) || IsNotExpression(E);
    return Wrap ? Parenthesised(std::move(Text)) : Text;
  };
  // Anything but toBetween prints as LIKE with ESCAPE; a LIKE without ESCAPE is a
  // TSQLBinaryExpression.
  const bool Between = Operation == TSQLTernaryOperation::toBetween;
  return Operand(Left.get()) + " " + FormatKeyword(Between ? "BETWEEN" : "LIKE", Options) + " " +
         Operand(Middle.get()) + " " + FormatKeyword(Between ? "AND" : "ESCAPE", Options) + " " +
         Operand(Right.get());
}

// The comma is fixed text, so the list spacing options do not change it.
std::string TSQLGenIDExpression::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  return FormatKeyword("GEN_ID", Options) + "(" + PrintSQLOf(Generator.get(), Options, Indent) +
         "," + PrintSQLOf(Value.get(), Options, Indent) + ")";
}

std::string TSQLFunctionCallExpression::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  // A quoted name must keep its case, so only an unquoted one follows the keyword option. Nil
  // Arguments still print an empty pair of parentheses.
  std::string Name = FunctionNameQuoted ? FormatSQLNamePart(FunctionName, true)
                                        : FormatKeyword(FunctionName, Options);
  return Name + "(" + PrintSQLList(Arguments.get(), ListSeparator(Options), Options, Indent) + ")";
}

std::string_view SQLAggregateFunctionText(TSQLAggregateFunction F) {
  static constexpr std::string_view Texts[] = {"COUNT", "SUM", "AVG", "MAX", "MIN"};
  auto I = static_cast<size_t>(F);
  return I < std::size(Texts) ? Texts[I] : std::string_view();
}

std::string TSQLAggregateFunctionExpression::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  std::string Inner;
  // SUM of A with aoDistinct gives SUM(DISTINCT A). The asterisk case ignores Expression, so COUNT
  // gives COUNT(*).
  switch (Option) {
  case TSQLAggregateOption::aoAsterisk:
    Inner = "*";
    break;
  case TSQLAggregateOption::aoAll:
  case TSQLAggregateOption::aoDistinct:
    Inner = FormatKeyword(Option == TSQLAggregateOption::aoAll ? "ALL" : "DISTINCT", Options);
    if (Expression) Inner += " " + Expression->PrintSQL(Options, Indent);
    break;
  case TSQLAggregateOption::aoNone:
    Inner = PrintSQLOf(Expression.get(), Options, Indent);
    break;
  }
  return FormatKeyword(SQLAggregateFunctionText(Aggregate), Options) + "(" + Inner + ")";
}

TSQLCastExpression::TSQLCastExpression(TSQLElement* AParent) : TSQLExpression(AParent) {}

TSQLCastExpression::~TSQLCastExpression() = default;

std::string TSQLCastExpression::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  return FormatKeyword("CAST(", Options) + PrintSQLOf(Value.get(), Options, Indent) +
         FormatKeyword(" AS ", Options) + PrintSQLOf(NewType.get(), Options, Indent) + ")";
}

std::string_view SQLExtractElementText(TSQLExtractElement E) {
  static constexpr std::string_view Texts[] = {"YEAR",    "MONTH",      "WEEK", "DAY",
                                               "WEEKDAY", "YEARDAY",    "HOUR", "MINUTE",
                                               "SECOND",  "MILLISECOND"};
  auto I = static_cast<size_t>(E);
  return I < std::size(Texts) ? Texts[I] : std::string_view();
}

std::string TSQLExtractExpression::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  // The value is added after the keyword call: lower-casing the finished text would also change
  // string literals and quoted names inside it.
  return FormatKeyword("EXTRACT(" + std::string(SQLExtractElementText(Element)) + " FROM ",
                       Options) +
         PrintSQLOf(Value.get(), Options, Indent) + ")";
}

// --- data types ---

std::string_view SQLDataTypeText(TSQLDataType T) {
  // Found by enum value like the operator texts, so the order must follow TSQLDataType.
  // TSQLTypeDefinition handles domains before it looks here.
  static constexpr std::string_view Texts[] = {"",
                                               "SMALLINT",
                                               "INT",
                                               "FLOAT",
                                               "DOUBLE PRECISION",
                                               "DECIMAL",
                                               "NUMERIC",
                                               "DATE",
                                               "TIMESTAMP",
                                               "TIME",
                                               "CHAR",
                                               "VARCHAR",
                                               "NATIONAL CHARACTER",
                                               "NATIONAL CHARACTER VARYING",
                                               "CSTRING",
                                               "BLOB"};
  auto I = static_cast<size_t>(T);
  return I < std::size(Texts) ? Texts[I] : std::string_view();
}

// The order of the appends is the order of the SQL clauses, so a new clause has to go in at its
// place in the grammar, not simply at the end.
std::string TSQLTypeDefinition::PrintSQL(TSQLFormatOptions Options, int Indent) const {
  using enum TSQLDataType;
  std::string Result;
  if (DataType != sdtDomain) {
    Result = FormatKeyword(SQLDataTypeText(DataType), Options);
  } else {
    // A quoted domain name keeps its quotes and its case.
    Result = FormatSQLNamePart(TypeName, TypeNameQuoted);
    // The test reads the printed text, not TypeNameQuoted, so a name that comes back in quotes for
    // whatever reason keeps its case.
    if (Result.empty() || Result[0] != '"') Result = FormatKeyword(Result, Options);
  }
  // DECIMAL with Len 10 and Scale 2 gives DECIMAL(10,2), and with Scale 0 DECIMAL(10). A Len of 0
  // prints no parentheses. Types not named in the switch print no length here; a blob uses Len
  // below as its segment size.
  if (Len > 0) {
    switch (DataType) {
    case sdtChar:
    case sdtVarChar:
    case sdtNChar:
    case sdtNVarChar:
    case sdtCstring:
      Result += "(" + std::to_string(Len) + ")";
      break;
    case sdtDecimal:
    case sdtNumeric:
      Result += "(" + std::to_string(Len);
      if (Scale != 0) Result += "," + std::to_string(Scale);
      Result += ")";
      break;
    default:
      break;
    }
  }
  // BlobType 1 with Len 80 gives BLOB SUB_TYPE 1 SEGMENT SIZE 80; the subtype is printed even when
  // it is 0.
  if (DataType == sdtBlob) {
    Result += FormatKeyword(" SUB_TYPE ", Options) + std::to_string(BlobType);
    // Firebird's clause is two words; "SEGMENT_SIZE" would not parse.
    if (Len > 0) Result += FormatKeyword(" SEGMENT SIZE ", Options) + std::to_string(Len);
  }
  // Array dimensions come before the character set in Firebird's grammar.
  if (ArrayDim != 0) Result += " [" + std::to_string(ArrayDim) + "]";
  if (!CharSet.empty()) Result += FormatKeyword(" CHARACTER SET ", Options) + CharSet;
  if (DefaultValue)
    Result += FormatKeyword(" DEFAULT ", Options) + DefaultValue->PrintSQL(Options, 0);
  if (NotNull) Result += FormatKeyword(" NOT NULL", Options);
  // Constraint goes first: when both are set, Check is not printed.
  if (Constraint)
    Result += " " + Constraint->PrintSQL(Options, Indent);
  else if (Check)
    Result += FormatKeyword(" CHECK ", Options) + "(" + Check->PrintSQL(Options, Indent) + ")";
  if (Collation) Result += FormatKeyword(" COLLATE ", Options) + Collation->PrintSQL(Options, 0);
  // The calling convention of an external function's result.
  if (ByValue) Result += FormatKeyword(" BY VALUE", Options);
  return Result;
}

} // namespace kx
