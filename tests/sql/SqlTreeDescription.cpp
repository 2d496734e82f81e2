/*
 * Turns an SQL statement tree into one line of text, so that a test can check a whole tree as a
 * string. DescribeSQL looks up the element's exact dynamic type in a table built on first use and
 * runs the describer stored there. Describers pass their members to small helpers that give an
 * empty string for an unset value, and Fields drops the empty ones. Children go back through
 * DescribeSQL, so the walk recurses down the tree. Parent links are not followed, so a wrong
 * parent does not show in the text.
 */
#include "SqlTreeDescription.h"

#include "base/CompilerQuirks.h"
#include "base/Utf8.h"
#include "sql/SqlTreeProcedures.h"
#include "sql/SqlTreeStatements.h"

#include <cxxabi.h>

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kx::test {

namespace {

// One field: its name and its described value; empty values are left out.
using TField = std::pair<const char*, std::string>;

// Builds Class{Name=Value, Name=Value} in the order of List. With no value left the braces go too,
// so an element with nothing set reads as its bare label. For example, SelectStatement with All
// empty and Distinct "true" gives SelectStatement{Distinct=true}.
std::string Fields(std::string_view Class, const std::vector<TField>& List) {
  std::string Result(Class);
  std::string Inner;
  for (const auto& [Name, Value] : List) {
    if (Value.empty()) continue;
    if (!Inner.empty()) Inner += ", ";
    Inner += Name;
    Inner += '=';
    Inner += Value;
  }
  if (!Inner.empty()) Result += "{" + Inner + "}";
  return Result;
}

// A null child gives an empty string here, where DescribeSQL itself would give "nil". That is what
// lets Fields leave a missing child out.
std::string Of(const TSQLElement* E) {
  return E ? DescribeSQL(E) : std::string();
}

template <class T>
std::string Of(const std::unique_ptr<T>& E) {
  return Of(E.get());
}

// A list held by value cannot be missing, so an empty one counts as unset and gives nothing. Items
// go straight to DescribeSQL, so a null item shows as nil and keeps its place: [Lit(1), nil].
std::string Of(const TSQLElementList& L) {
  if (L.Empty()) return {};
  std::string Result = "[";
  for (const auto& Item : L) {
    if (Result.size() > 1) Result += ", ";
    Result += DescribeSQL(Item.get());
  }
  return Result + "]";
}

// A list that may be missing: nil and empty are told apart.
std::string Of(const TSQLElementList* L) {
  // So a call with a null list reads FunctionCall{FunctionName=F}, and one with an empty list
  // FunctionCall{FunctionName=F, Arguments=[]}.
  if (!L) return {};
  return L->Empty() ? "[]" : Of(*L);
}

// For lists this overload wins over the unique_ptr template above, because a non-template is
// preferred. It keeps the difference between a null and an empty list.
std::string Of(const std::unique_ptr<TSQLElementList>& L) {
  return Of(L.get());
}

// False gives an empty string, so a flag that is off is left out and does not read as false.
std::string Flag(bool B) {
  return B ? "true" : "";
}

// Zero counts as unset, so a type with Len 0 shows no Len field. Where a zero must be seen, the
// describers call std::to_string instead. The cast settles on one std::to_string overload for the
// different number types.
template <class N>
std::string Num(N Value) {
  return Value == N{} ? std::string() : std::to_string(static_cast<int64_t>(Value));
}

// Prints the number behind the enumerator, not its name, and leaves out the one whose value is 0.
// Reordering the enumerators of a described enum therefore changes the text.
template <class E>
std::string Enum(E Value) {
  return Num(static_cast<int64_t>(Value));
}

// The quotes keep spaces and commas inside a plain string visible as part of the value. An empty
// string is left out, not shown as ''.
std::string Text(const std::string& S) {
  return S.empty() ? std::string() : "'" + S + "'";
}

// A name as Firebird reads it.
std::string EffectiveName(std::string_view Text, bool Quoted) {
  // Quoted names keep their case and get their quotes back, others are folded to upper case: emp
  // gives EMP, and a quoted emp gives "emp". Unquoted Emp and EMP therefore read alike.
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  return Quoted ? "\"" + std::string(Text) + "\"" : AsciiUpperCase(Text);
  KX_GCC12_NO_FALSE_RESTRICT_END
}

// Each part is folded by its own Quoted mark and the parts are joined with dots, so an unquoted t
// and a quoted c give T."c".
std::string NameOf(const TSQLIdentifierName& N) {
  std::string Result;
  for (const TSQLNamePart& P : N.Parts()) {
    if (!Result.empty()) Result += '.';
    Result += EffectiveName(P.Text, P.Quoted);
  }
  return Result;
}

using TDescriber = std::function<std::string(const TSQLElement&)>;

// Pairs the type key with a wrapper that casts the base reference back to T. The static_cast is
// unchecked and holds because DescribeSQL looks up the exact typeid, so an entry is handed objects
// of its own class. T must be spelled out at the call, since it cannot be deduced from a lambda.
template <class T>
std::pair<std::type_index, TDescriber> Entry(std::function<std::string(const T&)> F) {
  return {std::type_index(typeid(T)),
          [F](const TSQLElement& E) { return F(static_cast<const T&>(E)); }};
}

// The fields every create-or-alter statement has.
TField Object(const TSQLCreateOrAlterStatement& S) {
  return {"ObjectName", Of(S.ObjectName)};
}

// Taking the base class lets field and table constraints share this. An unnamed constraint gives
// an empty string, so its name field is left out.
std::string ConstraintName(const TSQLConstraintDef& C) {
  return Of(C.ConstraintName);
}

// Joins the members of the set with + in the order of the table below, not the order in which they
// were added: unique and descending gives Desc+Unique. An empty set gives an empty string.
std::string IndexOptions(TIndexOptions O) {
  using enum TIndexOption;
  std::string Result;
  // The middle entry can be a bare brace pair only because a typed std::pair in the same list
  // gives the compiler the element type.
  for (auto [Member, Name] :
       {std::pair{ioAscending, "Asc"}, {ioDescending, "Desc"}, std::pair{ioUnique, "Unique"}})
    if (O.Contains(Member)) Result += std::string(Result.empty() ? "" : "+") + Name;
  return Result;
}

// Same scheme as IndexOptions: a trigger for update and insert gives Insert+Update, whichever was
// set first.
std::string TriggerOperations(TTriggerOperations O) {
  using enum TTriggerOperation;
  std::string Result;
  for (auto [Member, Name] :
       {std::pair{toDelete, "Delete"}, {toInsert, "Insert"}, std::pair{toUpdate, "Update"}})
    if (O.Contains(Member)) Result += std::string(Result.empty() ? "" : "+") + Name;
  return Result;
}

// The parts come in the fixed order written here, which is not SQL order, and expected strings
// depend on it. SELECT a FROM t gives SelectStatement{Fields=[Field{Expression=Col(A)}],
// Tables=[Table{ObjectName=T}]}. What Union holds is described in full inside this text, so unions
// nest.
std::string SelectFields(const TSQLSelectStatement& S) {
  return Fields("SelectStatement", {{"All", Flag(S.All)},
                                    {"Distinct", Flag(S.Distinct)},
                                    {"Fields", Of(S.Fields)},
                                    {"First", Of(S.First)},
                                    {"ForUpdate", Of(S.ForUpdate)},
                                    {"Into", Of(S.Into)},
                                    {"OrderBy", Of(S.OrderBy)},
                                    {"GroupBy", Of(S.GroupBy)},
                                    {"Having", Of(S.Having)},
                                    {"Plan", Of(S.Plan)},
                                    {"Skip", Of(S.Skip)},
                                    {"Tables", Of(S.Tables)},
                                    {"TransactionName", Of(S.TransactionName)},
                                    {"Union", Of(S.Union)},
                                    {"UnionAll", Flag(S.UnionAll)},
                                    {"Where", Of(S.Where)},
                                    {"With", Of(S.With)}});
}

// Works for a class with a Select member, with no common base needed. The label alone tells an
// EXISTS from an ANY over the same query.
template <class T>
std::string Selection(std::string_view Class, const T& E) {
  return Fields(Class, {{"Select", Of(E.Select)}});
}

template <class T>
std::string Drop(std::string_view Class, const T& D) {
  return Fields(Class, {{"ObjectName", Of(D.ObjectName)}});
}

// Grant and revoke show the same fields, so Class must differ or the two statements would read
// alike.
template <class T>
std::string TableGrant(std::string_view Class, const T& G) {
  return Fields(Class, {{"Grantees", Of(G.Grantees)},
                        {"GrantOption", Flag(G.GrantOption)},
                        {"Privileges", Of(G.Privileges)},
                        {"TableName", Of(G.TableName)}});
}

template <class T>
std::string ProcedureGrant(std::string_view Class, const T& G) {
  return Fields(Class, {{"Grantees", Of(G.Grantees)},
                        {"GrantOption", Flag(G.GrantOption)},
                        {"ProcedureName", Of(G.ProcedureName)}});
}

template <class T>
std::string RoleGrant(std::string_view Class, const T& G) {
  return Fields(
      Class,
      {{"Grantees", Of(G.Grantees)}, {"AdminOption", Flag(G.AdminOption)}, {"Roles", Of(G.Roles)}});
}

// The common fields come first and More after them in the order given, so a commit with Work and
// Retain set gives Commit{Work=true, Retain=true}.
template <class T>
std::string Transaction(std::string_view Class, const T& S, std::vector<TField> More = {}) {
  std::vector<TField> All{{"Release", Flag(S.Release)},
                          {"TransactionName", Of(S.TransactionName)},
                          {"Work", Flag(S.Work)}};
  All.insert(All.end(), More.begin(), More.end());
  return Fields(Class, All);
}

// Shared by create and alter, so only the label tells them apart. Object(P) needs P to convert to
// TSQLCreateOrAlterStatement.
template <class T>
std::string Procedure(std::string_view Class, const T& P) {
  return Fields(Class, {Object(P),
                        {"InputVariables", Of(P.InputVariables)},
                        {"OutputVariables", Of(P.OutputVariables)},
                        {"LocalVariables", Of(P.LocalVariables)},
                        {"Statements", Of(P.Statements)}});
}

// State and Moment are enum numbers and Position goes through Num, so a zero in any of them is
// left out. POSITION 0 therefore reads the same as a position that was not given.
template <class T>
std::string Trigger(std::string_view Class, const T& G) {
  return Fields(Class, {Object(G),
                        {"TableName", Of(G.TableName)},
                        {"State", Enum(G.State)},
                        {"Moment", Enum(G.Moment)},
                        {"Operations", TriggerOperations(G.Operations)},
                        {"Position", Num(G.Position)},
                        {"LocalVariables", Of(G.LocalVariables)},
                        {"Statements", Of(G.Statements)}});
}

// Returns one shared table, filled on the first call; C++ runs that initialisation once even with
// several threads, and the table is const afterwards. A new element class needs an entry here
// before DescribeSQL can describe it.
const std::unordered_map<std::type_index, TDescriber>& Describers() {
  static const std::unordered_map<std::type_index, TDescriber> Map = [] {
    std::unordered_map<std::type_index, TDescriber> M;
    // insert keeps the first entry for a type, so a second Add for the same class has no effect
    // and gives no error.
    auto Add = [&M](std::pair<std::type_index, TDescriber> E) { M.insert(std::move(E)); };

    // --- literals, names, expressions, types ---
    Add(Entry<TSQLNullLiteral>([](auto&) { return std::string("NULL"); }));
    Add(Entry<TSQLUserLiteral>([](auto&) { return std::string("USER"); }));
    Add(Entry<TSQLValueLiteral>([](auto&) { return std::string("VALUE"); }));
    // Uses std::to_string and not Num, so the value 0 reads as 0 and does not vanish.
    Add(Entry<TSQLIntegerLiteral>([](auto& L) { return std::to_string(L.Value); }));
    // std::to_string prints six decimals, so 1.5 gives Float(1.500000), and with the text 1.50
    // present it gives Float(1.500000|1.50). Values that differ only past the sixth decimal are
    // told apart by Text alone.
    Add(Entry<TSQLFloatLiteral>([](auto& L) {
      return "Float(" + std::to_string(L.Value) + (L.Text.empty() ? "" : "|" + L.Text) + ")";
    }));
    Add(Entry<TSQLStringLiteral>([](auto& L) { return "'" + L.Value + "'"; }));
    Add(Entry<TSQLIdentifierName>([](auto& N) { return NameOf(N); }));
    // Prints through NameOf like a plain name, so the wrapper is what keeps the two apart. It
    // needs its own entry because the lookup is by exact type.
    Add(Entry<TSQLCollation>([](auto& N) { return "Collation(" + NameOf(N) + ")"; }));
    Add(Entry<TSQLLiteralExpression>([](auto& E) { return "Lit(" + Of(E.Literal) + ")"; }));
    // An ElementIndex of -1 means no index, so 0 is a real one and is shown: Col(A[0]). An index
    // given by a parameter gets a colon, as in Col(A[:I]).
    Add(Entry<TSQLIdentifierExpression>([](auto& E) {
      std::string R = "Col(" + Of(E.Identifier);
      if (E.ElementIndex != -1) R += "[" + std::to_string(E.ElementIndex) + "]";
      if (E.IndexParameter) R += "[:" + Of(E.IndexParameter) + "]";
      return R + ")";
    }));
    Add(Entry<TSQLParameterExpression>([](auto& E) { return "Param(" + Of(E.Identifier) + ")"; }));
    // An empty list held by value gives nothing, which leaves just the word List. With two items
    // it reads List[Lit(1), Lit(2)].
    Add(Entry<TSQLListExpression>([](auto& E) { return "List" + Of(E.List); }));
    Add(Entry<TSQLSelectExpression>([](auto& E) { return Selection("SelectExpression", E); }));
    Add(Entry<TSQLExistsExpression>([](auto& E) { return Selection("ExistsExpression", E); }));
    Add(Entry<TSQLSingularExpression>([](auto& E) { return Selection("SingularExpression", E); }));
    Add(Entry<TSQLAllExpression>([](auto& E) { return Selection("AllExpression", E); }));
    Add(Entry<TSQLSomeExpression>([](auto& E) { return Selection("SomeExpression", E); }));
    Add(Entry<TSQLAnyExpression>([](auto& E) { return Selection("AnyExpression", E); }));
    // Only uoNot is tested and every other unary operation reads as Minus, so a new operation
    // needs its own case here.
    Add(Entry<TSQLUnaryExpression>([](auto& E) {
      return std::string(E.Operation == TSQLUnaryOperation::uoNot ? "Not(" : "Minus(") +
             Of(E.Operand) + ")";
    }));
    // The parentheses show how the tree is grouped, so a change in precedence gives a different
    // string: ((A OP B) OP C) against (A OP (B OP C)).
    Add(Entry<TSQLBinaryExpression>([](auto& E) {
      KX_GCC12_NO_FALSE_RESTRICT_BEGIN
      return "(" + Of(E.Left) + " " + std::string(SQLBinaryOperationText(E.Operation)) + " " +
             Of(E.Right) + ")";
      KX_GCC12_NO_FALSE_RESTRICT_END
    }));
    // Operation is a number here, unlike the operator text of a binary expression, and the
    // enumerator with value 0 is left out.
    Add(Entry<TSQLTernaryExpression>([](auto& E) {
      return Fields("TernaryExpression", {{"Left", Of(E.Left)},
                                          {"Middle", Of(E.Middle)},
                                          {"Operation", Enum(E.Operation)},
                                          {"Right", Of(E.Right)}});
    }));
    Add(Entry<TSQLGenIDExpression>([](auto& E) {
      return Fields("GenIDExpression", {{"Generator", Of(E.Generator)}, {"Value", Of(E.Value)}});
    }));
    // The function name is a string with a separate quoted mark, not a name element, so
    // EffectiveName folds it here: now gives NOW.
    Add(Entry<TSQLFunctionCallExpression>([](auto& E) {
      return Fields("FunctionCall",
                    {{"FunctionName", EffectiveName(E.FunctionName, E.FunctionNameQuoted)},
                     {"Arguments", Of(E.Arguments)}});
    }));
    Add(Entry<TSQLAggregateFunctionExpression>([](auto& E) {
      return Fields("Aggregate", {{"Aggregate", Enum(E.Aggregate)},
                                  {"Expression", Of(E.Expression)},
                                  {"Option", Enum(E.Option)}});
    }));
    Add(Entry<TSQLCastExpression>([](auto& E) {
      return Fields("Cast", {{"NewType", Of(E.NewType)}, {"Value", Of(E.Value)}});
    }));
    Add(Entry<TSQLExtractExpression>([](auto& E) {
      return Fields("Extract", {{"Element", Enum(E.Element)}, {"Value", Of(E.Value)}});
    }));
    // A domain prints its name after the word domain, as in Type{DataType=domain D_ID}, and other
    // types print the text of SQLDataTypeText. CharSet is upper-cased, so the case it was written
    // in does not matter, and an empty one is left out.
    Add(Entry<TSQLTypeDefinition>([](auto& T) {
      return Fields(
          "Type",
          {{"DataType", std::string(T.DataType == TSQLDataType::sdtDomain
                                        ? "domain " + EffectiveName(T.TypeName, T.TypeNameQuoted)
                                        : std::string(SQLDataTypeText(T.DataType)))},
           {"Len", Num(T.Len)},
           {"Scale", Num(T.Scale)},
           {"BlobType", Num(T.BlobType)},
           {"ArrayDim", Num(T.ArrayDim)},
           {"CharSet", AsciiUpperCase(T.CharSet)},
           {"Collation", Of(T.Collation)},
           {"DefaultValue", Of(T.DefaultValue)},
           {"NotNull", Flag(T.NotNull)},
           {"Check", Of(T.Check)},
           {"Constraint", Of(T.Constraint)},
           {"ByValue", Flag(T.ByValue)}});
    }));

    // --- SELECT ---
    Add(Entry<TSQLSelectStatement>([](auto& S) { return SelectFields(S); }));
    Add(Entry<TSQLSelectAsterisk>([](auto&) { return std::string("*"); }));
    Add(Entry<TSQLSelectField>([](auto& F) {
      return Fields("Field", {{"Expression", Of(F.Expression)}, {"AliasName", Of(F.AliasName)}});
    }));
    Add(Entry<TSQLSimpleTableReference>([](auto& T) {
      return Fields("Table", {{"ObjectName", Of(T.ObjectName)},
                              {"Params", Of(T.Params)},
                              {"AliasName", Of(T.AliasName)}});
    }));
    Add(Entry<TSQLJoinTableReference>([](auto& J) {
      return Fields("Join", {{"Left", Of(J.Left)},
                             {"JoinType", Enum(J.JoinType)},
                             {"Right", Of(J.Right)},
                             {"JoinClause", Of(J.JoinClause)}});
    }));
    Add(Entry<TSQLSelectTableReference>([](auto& T) {
      return Fields("DerivedTable", {{"Select", Of(T.Select)}, {"AliasName", Of(T.AliasName)}});
    }));
    Add(Entry<TSQLSelectPlanItem>([](auto& P) {
      return Fields("PlanItem", {{"TableName", Of(P.TableName)}});
    }));
    Add(Entry<TSQLSelectNaturalPlan>([](auto& P) {
      return Fields("NaturalPlan", {{"TableName", Of(P.TableName)}});
    }));
    Add(Entry<TSQLSelectIndexedPlan>([](auto& P) {
      return Fields("IndexedPlan", {{"TableName", Of(P.TableName)}, {"Indexes", Of(P.Indexes)}});
    }));
    Add(Entry<TSQLSelectOrderedPlan>([](auto& P) {
      return Fields("OrderedPlan",
                    {{"TableName", Of(P.TableName)}, {"OrderIndex", Of(P.OrderIndex)}});
    }));
    Add(Entry<TSQLSelectPlanExpr>([](auto& P) {
      return Fields("PlanExpr", {{"JoinType", Enum(P.JoinType)}, {"Items", Of(P.Items)}});
    }));
    Add(Entry<TSQLOrderByElement>([](auto& O) {
      return Fields(
          "OrderBy",
          {{"Field", Of(O.Field)}, {"Collation", Of(O.Collation)}, {"OrderBy", Enum(O.OrderBy)}});
    }));
    Add(Entry<TSQLWithSelectElement>([](auto& W) {
      return Fields("WithElement",
                    {{"Name", Of(W.Name)}, {"Columns", Of(W.Columns)}, {"Select", Of(W.Select)}});
    }));
    Add(Entry<TSQLWithSelectStatement>([](auto& W) {
      return Fields("With", {{"Recursive", Flag(W.Recursive)}, {"Elements", Of(W.Elements)}});
    }));
    // First and Skip print their number even when it is 0, because an element that is present must
    // leave a trace in the select statement.
    Add(Entry<TSQLSelectFirstElement>(
        [](auto& F) { return "First(" + std::to_string(F.Value) + ")"; }));
    Add(Entry<TSQLSelectSkipElement>(
        [](auto& F) { return "Skip(" + std::to_string(F.Value) + ")"; }));

    // --- data, transaction, call and privilege statements ---
    Add(Entry<TSQLInsertStatement>([](auto& I) {
      // Select and Values come from accessor calls, the rest from members. Whichever gives nothing
      // is left out, so the text shows where the rows come from.
      return Fields("Insert", {{"TableName", Of(I.TableName)},
                               {"Fields", Of(I.Fields)},
                               {"Select", Of(I.Select())},
                               {"Values", Of(I.Values())}});
    }));
    Add(Entry<TSQLUpdatePair>([](auto& P) {
      return Fields("Pair", {{"FieldName", Of(P.FieldName)}, {"Value", Of(P.Value)}});
    }));
    Add(Entry<TSQLUpdateStatement>([](auto& U) {
      return Fields("Update", {{"TableName", Of(U.TableName)},
                               {"Values", Of(U.Values)},
                               {"WhereClause", Of(U.WhereClause)}});
    }));
    Add(Entry<TSQLDeleteStatement>([](auto& D) {
      return Fields("Delete", {{"TableName", Of(D.TableName)},
                               {"AliasName", Of(D.AliasName)},
                               {"WhereClause", Of(D.WhereClause)}});
    }));
    Add(Entry<TSQLRollBackStatement>([](auto& R) { return Transaction("Rollback", R); }));
    Add(Entry<TSQLCommitStatement>([](auto& C) {
      return Transaction("Commit", C, {{"Retain", Flag(C.Retain)}});
    }));
    Add(Entry<TSQLExecuteProcedureStatement>([](auto& E) {
      return Fields("ExecuteProcedure", {{"TransactionName", Of(E.TransactionName)},
                                         {"ProcedureName", Of(E.ProcedureName)},
                                         {"Params", Of(E.Params)},
                                         {"OutParams", Of(E.OutParams)}});
    }));
    Add(Entry<TSQLSetISQLStatement>([](auto& S) {
      return Fields("SetISQL", {{"Arguments", Text(S.Arguments)}});
    }));
    Add(Entry<TSQLConnectStatement>([](auto& C) {
      return Fields("Connect", {{"DatabaseName", Text(C.DatabaseName)},
                                {"UserName", Text(C.UserName)},
                                {"Password", Text(C.Password)},
                                {"Role", Text(C.Role)},
                                {"Cache", Num(C.Cache)}});
    }));
    Add(Entry<TSQLInsertPrivilege>([](auto&) { return std::string("InsertPrivilege"); }));
    Add(Entry<TSQLDeletePrivilege>([](auto&) { return std::string("DeletePrivilege"); }));
    Add(Entry<TSQLSelectPrivilege>([](auto&) { return std::string("SelectPrivilege"); }));
    Add(Entry<TSQLAllPrivilege>([](auto&) { return std::string("AllPrivilege"); }));
    Add(Entry<TSQLUpdatePrivilege>([](auto& P) {
      return Fields("UpdatePrivilege", {{"Columns", Of(P.Columns)}});
    }));
    Add(Entry<TSQLReferencePrivilege>([](auto& P) {
      return Fields("ReferencePrivilege", {{"Columns", Of(P.Columns)}});
    }));
    // The grantees print through NameOf like a plain name, so the label in front is what tells
    // User(A) from View(A).
    Add(Entry<TSQLUserGrantee>([](auto& G) { return "User(" + NameOf(G) + ")"; }));
    Add(Entry<TSQLGroupGrantee>([](auto& G) { return "Group(" + NameOf(G) + ")"; }));
    Add(Entry<TSQLProcedureGrantee>([](auto& G) { return "Procedure(" + NameOf(G) + ")"; }));
    Add(Entry<TSQLViewGrantee>([](auto& G) { return "View(" + NameOf(G) + ")"; }));
    Add(Entry<TSQLTriggerGrantee>([](auto& G) { return "Trigger(" + NameOf(G) + ")"; }));
    Add(Entry<TSQLPublicGrantee>([](auto& G) { return "Public(" + NameOf(G) + ")"; }));
    Add(Entry<TSQLTableGrantStatement>([](auto& G) { return TableGrant("TableGrant", G); }));
    Add(Entry<TSQLTableRevokeStatement>([](auto& G) { return TableGrant("TableRevoke", G); }));
    Add(Entry<TSQLProcedureGrantStatement>(
        [](auto& G) { return ProcedureGrant("ProcedureGrant", G); }));
    Add(Entry<TSQLProcedureRevokeStatement>(
        [](auto& G) { return ProcedureGrant("ProcedureRevoke", G); }));
    Add(Entry<TSQLRoleGrantStatement>([](auto& G) { return RoleGrant("RoleGrant", G); }));
    Add(Entry<TSQLRoleRevokeStatement>([](auto& G) { return RoleGrant("RoleRevoke", G); }));

    // --- schema statements ---
    Add(Entry<TSQLCreateGeneratorStatement>(
        [](auto& S) { return Fields("CreateGenerator", {Object(S)}); }));
    // NewValue goes through Num, so setting a generator to 0 shows the object name alone, with no
    // NewValue field.
    Add(Entry<TSQLSetGeneratorStatement>([](auto& S) {
      return Fields("SetGenerator", {Object(S), {"NewValue", Num(S.NewValue)}});
    }));
    Add(Entry<TSQLCreateRoleStatement>([](auto& S) { return Fields("CreateRole", {Object(S)}); }));
    Add(Entry<TSQLCreateDomainStatement>([](auto& S) {
      return Fields("CreateDomain", {Object(S), {"TypeDefinition", Of(S.TypeDefinition)}});
    }));
    Add(Entry<TSQLAlterDomainDropDefaultStatement>(
        [](auto& S) { return Fields("AlterDomainDropDefault", {Object(S)}); }));
    Add(Entry<TSQLAlterDomainDropCheckStatement>(
        [](auto& S) { return Fields("AlterDomainDropCheck", {Object(S)}); }));
    Add(Entry<TSQLAlterDomainSetDefaultStatement>([](auto& S) {
      return Fields("AlterDomainSetDefault", {Object(S), {"DefaultValue", Of(S.DefaultValue)}});
    }));
    Add(Entry<TSQLAlterDomainRenameStatement>([](auto& S) {
      return Fields("AlterDomainRename", {Object(S), {"NewName", Of(S.NewName)}});
    }));
    Add(Entry<TSQLAlterDomainTypeStatement>([](auto& S) {
      return Fields("AlterDomainType", {Object(S), {"NewType", Of(S.NewType)}});
    }));
    Add(Entry<TSQLAlterDomainAddCheckStatement>([](auto& S) {
      return Fields("AlterDomainAddCheck", {Object(S), {"Check", Of(S.Check)}});
    }));
    Add(Entry<TSQLCreateExceptionStatement>([](auto& S) {
      return Fields("CreateException", {Object(S), {"ExceptionMessage", Of(S.ExceptionMessage)}});
    }));
    Add(Entry<TSQLAlterExceptionStatement>([](auto& S) {
      return Fields("AlterException", {Object(S), {"ExceptionMessage", Of(S.ExceptionMessage)}});
    }));
    Add(Entry<TSQLCreateIndexStatement>([](auto& S) {
      return Fields("CreateIndex", {Object(S),
                                    {"Options", IndexOptions(S.Options)},
                                    {"TableName", Of(S.TableName)},
                                    {"FieldNames", Of(S.FieldNames)}});
    }));
    // Only the inactive state is shown; an index with Inactive off reads as
    // AlterIndex{ObjectName=I}.
    Add(Entry<TSQLAlterIndexStatement>([](auto& S) {
      return Fields("AlterIndex", {Object(S), {"Inactive", Flag(S.Inactive)}});
    }));
    // EntryPoint and ModuleName are plain strings and keep their case in single quotes, unlike
    // unquoted names, which are folded.
    Add(Entry<TSQLDeclareExternalFunctionStatement>([](auto& S) {
      return Fields("DeclareExternalFunction", {Object(S),
                                                {"Arguments", Of(S.Arguments)},
                                                {"ReturnType", Of(S.ReturnType)},
                                                {"FreeIt", Flag(S.FreeIt)},
                                                {"EntryPoint", Text(S.EntryPoint)},
                                                {"ModuleName", Text(S.ModuleName)}});
    }));
    Add(Entry<TSQLTableFieldDef>([](auto& F) {
      return Fields("FieldDef", {{"FieldName", Of(F.FieldName)},
                                 {"FieldType", Of(F.FieldType)},
                                 {"ComputedBy", Of(F.ComputedBy)}});
    }));
    Add(Entry<TSQLCreateTableStatement>([](auto& S) {
      return Fields("CreateTable", {Object(S),
                                    {"ExternalFileName", Of(S.ExternalFileName)},
                                    {"FieldDefs", Of(S.FieldDefs)},
                                    {"Constraints", Of(S.Constraints)}});
    }));
    Add(Entry<TSQLAlterTableStatement>([](auto& S) {
      return Fields("AlterTable", {Object(S), {"Operations", Of(S.Operations)}});
    }));
    Add(Entry<TSQLDropTableFieldOperation>([](auto& O) {
      return Fields("DropField", {{"ObjectName", Of(O.ObjectName)}});
    }));
    Add(Entry<TSQLDropTableConstraintOperation>([](auto& O) {
      return Fields("DropConstraint", {{"ObjectName", Of(O.ObjectName)}});
    }));
    Add(Entry<TSQLAlterTableFieldNameOperation>([](auto& O) {
      return Fields("AlterFieldName",
                    {{"ObjectName", Of(O.ObjectName)}, {"NewName", Of(O.NewName)}});
    }));
    Add(Entry<TSQLAlterTableFieldTypeOperation>([](auto& O) {
      return Fields("AlterFieldType",
                    {{"ObjectName", Of(O.ObjectName)}, {"NewType", Of(O.NewType)}});
    }));
    // A new position of 0 is left out by Num, so expected text for that case has no NewPosition
    // field.
    Add(Entry<TSQLAlterTableFieldPositionOperation>([](auto& O) {
      return Fields("AlterFieldPosition",
                    {{"ObjectName", Of(O.ObjectName)}, {"NewPosition", Num(O.NewPosition)}});
    }));
    Add(Entry<TSQLAlterTableAddFieldOperation>([](auto& O) {
      return Fields("AddField", {{"Element", Of(O.Element)}});
    }));
    Add(Entry<TSQLAlterTableAddConstraintOperation>([](auto& O) {
      return Fields("AddConstraint", {{"Element", Of(O.Element)}});
    }));
    Add(Entry<TSQLCreateViewStatement>([](auto& S) {
      return Fields("CreateView", {Object(S),
                                   {"Fields", Of(S.Fields)},
                                   {"Select", Of(S.Select)},
                                   {"WithCheckOption", Flag(S.WithCheckOption)}});
    }));
    Add(Entry<TSQLDatabaseFileInfo>([](auto& F) {
      return Fields("File", {{"FileName", Text(F.FileName)},
                             {"Length", Num(F.Length)},
                             {"StartPage", Num(F.StartPage)}});
    }));
    Add(Entry<TSQLCreateDatabaseStatement>([](auto& S) {
      return Fields("CreateDatabase", {Object(S),
                                       {"UseSchema", Flag(S.UseSchema)},
                                       {"FileName", Text(S.FileName)},
                                       {"UserName", Text(S.UserName)},
                                       {"Password", Text(S.Password)},
                                       {"PageSize", Num(S.PageSize)},
                                       {"Length", Num(S.Length)},
                                       {"CharSet", Of(S.CharSet)},
                                       {"SecondaryFiles", Of(S.SecondaryFiles)}});
    }));
    Add(Entry<TSQLAlterDatabaseStatement>([](auto& S) {
      return Fields(
          "AlterDatabase",
          {Object(S), {"UseSchema", Flag(S.UseSchema)}, {"Operations", Of(S.Operations)}});
    }));
    // Number and Length vanish at 0 and the two flags when false, so a shadow that is not manual
    // shows no sign of it.
    Add(Entry<TSQLCreateShadowStatement>([](auto& S) {
      return Fields("CreateShadow", {Object(S),
                                     {"Number", Num(S.Number)},
                                     {"Manual", Flag(S.Manual)},
                                     {"Conditional", Flag(S.Conditional)},
                                     {"FileName", Text(S.FileName)},
                                     {"Length", Num(S.Length)},
                                     {"SecondaryFiles", Of(S.SecondaryFiles)}});
    }));
    Add(Entry<TSQLDropTableStatement>([](auto& D) { return Drop("DropTable", D); }));
    Add(Entry<TSQLDropIndexStatement>([](auto& D) { return Drop("DropIndex", D); }));
    Add(Entry<TSQLDropViewStatement>([](auto& D) { return Drop("DropView", D); }));
    Add(Entry<TSQLDropProcedureStatement>([](auto& D) { return Drop("DropProcedure", D); }));
    Add(Entry<TSQLDropDomainStatement>([](auto& D) { return Drop("DropDomain", D); }));
    Add(Entry<TSQLDropGeneratorStatement>([](auto& D) { return Drop("DropGenerator", D); }));
    Add(Entry<TSQLDropTriggerStatement>([](auto& D) { return Drop("DropTrigger", D); }));
    Add(Entry<TSQLDropExceptionStatement>([](auto& D) { return Drop("DropException", D); }));
    Add(Entry<TSQLDropDatabaseStatement>([](auto& D) { return Drop("DropDatabase", D); }));
    Add(Entry<TSQLDropRoleStatement>([](auto& D) { return Drop("DropRole", D); }));
    Add(Entry<TSQLDropExternalFunctionStatement>(
        [](auto& D) { return Drop("DropExternalFunction", D); }));
    Add(Entry<TSQLDropShadowStatement>([](auto& D) { return Drop("DropShadow", D); }));
    // An unnamed constraint reads as the bare label UniqueField, a named one as
    // UniqueField{ConstraintName=C}.
    Add(Entry<TSQLUniqueFieldConstraint>([](auto& C) {
      return Fields("UniqueField", {{"ConstraintName", ConstraintName(C)}});
    }));
    Add(Entry<TSQLPrimaryKeyFieldConstraint>([](auto& C) {
      return Fields("PrimaryKeyField", {{"ConstraintName", ConstraintName(C)}});
    }));
    Add(Entry<TSQLForeignKeyFieldConstraint>([](auto& C) {
      return Fields("ForeignKeyField",
                    {{"ConstraintName", ConstraintName(C)}, {"Definition", Of(C.Definition)}});
    }));
    Add(Entry<TSQLCheckFieldConstraint>([](auto& C) {
      return Fields("CheckField",
                    {{"ConstraintName", ConstraintName(C)}, {"Expression", Of(C.Expression)}});
    }));
    // The list can have a name of its own, shown beside List and apart from the names its members
    // print.
    Add(Entry<TSQLFieldConstraintList>([](auto& C) {
      return Fields("FieldConstraints",
                    {{"ConstraintName", ConstraintName(C)}, {"List", Of(C.List)}});
    }));
    Add(Entry<TSQLTableCheckConstraintDef>([](auto& C) {
      return Fields("TableCheck", {{"ConstraintName", ConstraintName(C)}, {"Check", Of(C.Check)}});
    }));
    Add(Entry<TSQLTableUniqueConstraintDef>([](auto& C) {
      return Fields("TableUnique",
                    {{"ConstraintName", ConstraintName(C)}, {"FieldList", Of(C.FieldList)}});
    }));
    Add(Entry<TSQLTablePrimaryKeyConstraintDef>([](auto& C) {
      return Fields("TablePrimaryKey",
                    {{"ConstraintName", ConstraintName(C)}, {"FieldList", Of(C.FieldList)}});
    }));
    Add(Entry<TSQLTableForeignKeyConstraintDef>([](auto& C) {
      return Fields("TableForeignKey", {{"ConstraintName", ConstraintName(C)},
                                        {"FieldList", Of(C.FieldList)},
                                        {"Definition", Of(C.Definition)}});
    }));
    // OnDelete and OnUpdate are enum numbers, so the action with value 0 is not shown for either.
    Add(Entry<TSQLForeignKeyDefinition>([](auto& D) {
      return Fields("References", {{"TableName", Of(D.TableName)},
                                   {"FieldList", Of(D.FieldList)},
                                   {"OnDelete", Enum(D.OnDelete)},
                                   {"OnUpdate", Enum(D.OnUpdate)}});
    }));

    // --- procedures, triggers and their statements ---
    Add(Entry<TSQLProcedureParamDef>([](auto& P) {
      // Braces tell this declared parameter from a parameter expression, which has the same label
      // with parentheses: Param{ParamName=A} against Param(A).
      return Fields("Param", {{"ParamName", Of(P.ParamName)}, {"ParamType", Of(P.ParamType)}});
    }));
    Add(Entry<TSQLCreateProcedureStatement>(
        [](auto& P) { return Procedure("CreateProcedure", P); }));
    Add(Entry<TSQLAlterProcedureStatement>([](auto& P) { return Procedure("AlterProcedure", P); }));
    Add(Entry<TSQLCreateTriggerStatement>([](auto& T) { return Trigger("CreateTrigger", T); }));
    Add(Entry<TSQLAlterTriggerStatement>([](auto& T) { return Trigger("AlterTrigger", T); }));
    Add(Entry<TSQLStatementBlock>([](auto& B) {
      return Fields("Block", {{"Statements", Of(B.Statements)}});
    }));
    Add(Entry<TSQLAssignStatement>([](auto& A) {
      return Fields("Assign", {{"Variable", Of(A.Variable)}, {"Expression", Of(A.Expression)}});
    }));
    // An IF without an ELSE has a null FalseBranch and shows no such field.
    Add(Entry<TSQLIFStatement>([](auto& I) {
      return Fields("If", {{"Condition", Of(I.Condition)},
                           {"TrueBranch", Of(I.TrueBranch)},
                           {"FalseBranch", Of(I.FalseBranch)}});
    }));
    Add(Entry<TSQLForStatement>([](auto& F) {
      return Fields("For", {{"Select", Of(F.Select)},
                            {"FieldList", Of(F.FieldList)},
                            {"Statement", Of(F.Statement)}});
    }));
    Add(Entry<TSQLWhileStatement>([](auto& W) {
      return Fields("While", {{"Condition", Of(W.Condition)}, {"Statement", Of(W.Statement)}});
    }));
    // AnyError appears only when set. Specific errors are listed in Errors, with texts such as
    // those of the SQLCODE, GDSCODE and WhenException entries below.
    Add(Entry<TSQLWhenStatement>([](auto& W) {
      return Fields("When", {{"AnyError", Flag(W.AnyError)},
                             {"Errors", Of(W.Errors)},
                             {"Statement", Of(W.Statement)}});
    }));
    Add(Entry<TSQLExceptionStatement>([](auto& E) {
      return Fields("Exception", {{"ExceptionName", Of(E.ExceptionName)}});
    }));
    Add(Entry<TSQLExitStatement>([](auto&) { return std::string("Exit"); }));
    Add(Entry<TSQLSuspendStatement>([](auto&) { return std::string("Suspend"); }));
    // EventName is a string shown in single quotes and ColName an element shown through its own
    // describer, so a literal event and a column read differently.
    Add(Entry<TSQLPostEventStatement>([](auto& P) {
      return Fields("PostEvent", {{"EventName", Text(P.EventName)}, {"ColName", Of(P.ColName)}});
    }));
    // The code is printed with std::to_string, so it shows even at 0 and a negative one keeps its
    // sign: SQLCODE(-803).
    Add(Entry<TSQLWhenSQLError>(
        [](auto& E) { return "SQLCODE(" + std::to_string(E.ErrorCode) + ")"; }));
    Add(Entry<TSQLWhenGDSError>(
        [](auto& E) { return "GDSCODE(" + std::to_string(E.GDSErrorNumber) + ")"; }));
    Add(Entry<TSQLWhenException>(
        [](auto& E) { return "WhenException(" + Of(E.ExceptionName) + ")"; }));
    return M;
  }();
  return Map;
}

// Gives a readable class name for the text about an element without an entry. With a null buffer
// __cxa_demangle allocates the result with malloc, so the unique_ptr must release it with
// std::free and not with delete.
std::string ClassName(const TSQLElement& E) {
  int Status = 0;
  std::unique_ptr<char, void (*)(void*)> Name(
      abi::__cxa_demangle(typeid(E).name(), nullptr, nullptr, &Status), std::free);
  // If demangling fails there is no usable result, and the raw mangled name is still enough to
  // find the class.
  return Status == 0 && Name ? std::string(Name.get()) : std::string(typeid(E).name());
}

} // namespace

std::string DescribeSQL(const TSQLElement* Element) {
  // The null test must come before typeid, which throws std::bad_typeid for a dereferenced null
  // pointer to a polymorphic class.
  if (!Element) return "nil";
  const auto& Map = Describers();
  // typeid gives the dynamic type and the match is exact: a class derived from one in the table is
  // not found unless it has its own entry.
  auto It = Map.find(std::type_index(typeid(*Element)));
  // The marker becomes part of the surrounding text, so a class without an entry shows up in the
  // whole description however deep it sits, and the rest of the tree is still described.
  if (It == Map.end()) return "UNDESCRIBED<" + ClassName(*Element) + ">";
  return It->second(*Element);
}

} // namespace kx::test
