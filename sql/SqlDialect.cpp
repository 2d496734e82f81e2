// The tree side of the dialect translation: parsing the prepared text,
// resolving form and field names, dropping optional conditions, printing,
// and what the query object writes with.
#include "sql/SqlDialect.h"

#include "base/SysUtils.h"
#include "base/Utf8.h"
#include "data/Session.h"
#include "model/FormLookups.h"
#include "model/FormManager.h"
#include "model/KxForm.h"
#include "model/ModelMessages.h"
#include "sql/SqlParser.h"
#include "sql/SqlTreeSelect.h"

#include <sstream>

namespace kx {

namespace {

// A name that starts with this stands for a form or field name to look up in the model; an
// unmarked column name is plain SQL and keeps its text.
constexpr std::string_view Marker = "___";

bool HasMarker(std::string_view S) {
  return S.starts_with(Marker);
}

// The name as the author wrote it: the placeholder back to ".".
std::string Restored(std::string_view S) {
  std::string R(S);
  for (char& C : R)
    if (C == '\x01') C = '.';
  return R;
}

template <class T>
T* As(TSQLElement* E) {
  return dynamic_cast<T*>(E);
}

// The identifier of an identifier expression, or null.
TSQLIdentifierName* IdentifierOf(TSQLExpression* E) {
  auto* Id = As<TSQLIdentifierExpression>(E);
  return Id ? Id->Identifier.get() : nullptr;
}

bool BeginsWithQuestionMark(const TSQLIdentifierName* Name) {
  return Name && !Name->Parts().empty() && Name->Parts()[0].Text.starts_with('?');
}

// Call it only when BeginsWithQuestionMark holds, since Parts[0] must exist. The parts are copied
// because the name is emptied before they are added back, each with its quoting.
void RemoveLeadingQuestionMark(TSQLIdentifierName& Name) {
  std::vector<TSQLNamePart> Parts = Name.Parts();
  Parts[0].Text.erase(0, 1);
  Name.SetName("");
  for (const TSQLNamePart& P : Parts)
    Name.AddPart(P.Text, P.Quoted);
}

std::unique_ptr<TSQLExpression> IntegerOne(TSQLElement* Parent) {
  auto E = std::make_unique<TSQLLiteralExpression>(Parent);
  auto L = std::make_unique<TSQLIntegerLiteral>(E.get());
  L->Value = 1;
  E->Literal = std::move(L);
  return E;
}

// A comparison with NULL as its right operand reads as IS (NOT) NULL.
TSQLBinaryOperation NullTestOf(TSQLBinaryOperation Op) {
  using enum TSQLBinaryOperation;
  // In SQL an ordinary comparison with NULL is never true, so "= null" has to become IS NULL and
  // "<> null" IS NOT NULL. Operators not listed, such as AND and OR, come back unchanged, which
  // VisitExpression relies on.
  switch (Op) {
  case boEQ:
  case boLT:
  case boGT:
  case boLE:
  case boGE:
  case boLike:
  case boContaining:
  case boStarting:
    return boIs;
  case boNE:
    return boIsNot;
  default:
    return Op;
  }
}

std::string Joined(const std::vector<std::string>& Items, const std::string& Before,
                   const std::string& Between) {
  std::string R;
  for (size_t I = 0; I < Items.size(); ++I) {
    if (I) R += Between;
    R += Before + Items[I];
  }
  return R;
}

} // namespace

// The form whose names a pass over a select resolves, and the alias it has
// there (null: none).
struct TkxSQLParser::TFormContext {
  const TkxForm& Form;
  const TSQLIdentifierName* Alias;
};

std::string TkxSQLParser::Parse(std::string_view Sql) {
  FMainTable.clear();
  FColumns.clear();
  FParamNames.clear();
  std::istringstream Text(PrepareText(Sql));
  TSQLParser Parser(Text);
  // Only the first statement counts: the rest after its ";" is not read.
  std::unique_ptr<TSQLElement> Statement = Parser.Parse();
  auto* Select = As<TSQLSelectStatement>(Statement.get());
  if (!Select) return {};
  ProcessStatement(*Select);
  std::string Result = Select->PrintSQL({}, 0);
  // Reads the tree after ProcessStatement, so that the table and columns carry their database
  // names, as the write statements need.
  CollectMainTable(*Select);
  return Result;
}

// Each marked table starts its own pass over the select it stands in. With forms A and B joined,
// the names are visited twice: A's pass takes the unqualified marked names and those of A, B's
// pass those of B. The first form in the table list therefore owns the marked names without a
// qualifier.
void TkxSQLParser::ProcessStatement(TSQLSelectStatement& S) {
  if (S.With)
    for (const auto& E : S.With->Elements)
      if (auto* W = As<TSQLWithSelectElement>(E.get()); W && W->Select)
        ProcessStatement(*W->Select);
  for (const auto& T : S.Tables) {
    if (auto* Simple = As<TSQLSimpleTableReference>(T.get()))
      ProcessTable(S, *Simple);
    else if (auto* Join = As<TSQLJoinTableReference>(T.get()))
      ProcessJoinTables(S, *Join);
    else if (auto* Derived = As<TSQLSelectTableReference>(T.get()); Derived && Derived->Select)
      ProcessStatement(*Derived->Select);
  }
  if (S.Union) ProcessStatement(*S.Union);
}

// S stays the select around the join, since names of the joined forms may stand anywhere in it.
// Left goes before right, which keeps the leftmost form first in line for unqualified names.
void TkxSQLParser::ProcessJoinTables(TSQLSelectStatement& S, TSQLJoinTableReference& Join) {
  for (TSQLTableReference* Side : {Join.Left.get(), Join.Right.get()}) {
    if (auto* J = As<TSQLJoinTableReference>(Side))
      ProcessJoinTables(S, *J);
    else if (auto* Derived = As<TSQLSelectTableReference>(Side); Derived && Derived->Select)
      ProcessStatement(*Derived->Select);
    else if (auto* Simple = As<TSQLSimpleTableReference>(Side))
      ProcessTable(S, *Simple);
  }
}

void TkxSQLParser::ProcessTable(TSQLSelectStatement& S, TSQLSimpleTableReference& Table) {
  if (!Table.ObjectName || !HasMarker(Table.ObjectName->Name())) return;
  std::string Name = Restored(Table.ObjectName->Name().substr(Marker.size()));
  const TkxForm* Form = Session.GetFormMan().FindFormByName(Name);
  if (!Form) throw ESQLDialectError(Format(rsformnotfound.Text(), {Variant(Name)}));
  ProcessSelectParts(S, TFormContext{*Form, Table.AliasName.get()});
  // With the marker gone, a further ProcessStatement over the same select, as happens to a
  // subselect under two joined forms, passes this table by.
  Table.ObjectName->SetName(TableStr(Form->Id));
}

void TkxSQLParser::ProcessSelectParts(TSQLSelectStatement& S, const TFormContext& Ctx) {
  for (const auto& F : S.Fields)
    VisitElement(F.get(), Ctx);
  for (const auto& T : S.Tables)
    VisitJoinConditions(T.get(), Ctx);
  VisitExpression(S.Where.get(), Ctx);
  VisitExpression(S.Having.get(), Ctx);
  for (const auto& G : S.GroupBy)
    VisitElement(G.get(), Ctx);
  for (const auto& O : S.OrderBy)
    VisitElement(O.get(), Ctx);
}

// Only the conditions are visited here. Derived tables end the descent, as ProcessStatement
// resolves their selects separately.
void TkxSQLParser::VisitJoinConditions(TSQLElement* Table, const TFormContext& Ctx) {
  auto* Join = As<TSQLJoinTableReference>(Table);
  if (!Join) return;
  VisitExpression(Join->JoinClause.get(), Ctx);
  VisitJoinConditions(Join->Left.get(), Ctx);
  VisitJoinConditions(Join->Right.get(), Ctx);
}

void TkxSQLParser::VisitElement(TSQLElement* E, const TFormContext& Ctx) {
  if (auto* F = As<TSQLSelectField>(E))
    VisitExpression(F->Expression.get(), Ctx);
  else if (auto* O = As<TSQLOrderByElement>(E))
    VisitElement(O->Field.get(), Ctx);
  else if (auto* N = As<TSQLIdentifierName>(E))
    ResolveFieldName(*N, Ctx);
  else if (auto* X = As<TSQLExpression>(E))
    VisitExpression(X, Ctx);
}

// True means that the expression is the literal NULL or a binary one whose right operand gave
// true; the other kinds give false. The binary branch uses this to decide what becomes of its
// comparison.
bool TkxSQLParser::VisitExpression(TSQLExpression* E, const TFormContext& Ctx) {
  if (!E) return false;
  if (auto* Id = As<TSQLIdentifierExpression>(E)) {
    if (Id->Identifier) ResolveFieldName(*Id->Identifier, Ctx);
    return false;
  }
  if (auto* L = As<TSQLLiteralExpression>(E)) return As<TSQLNullLiteral>(L->Literal.get());
  if (auto* U = As<TSQLUnaryExpression>(E)) {
    VisitExpression(U->Operand.get(), Ctx);
    return false;
  }
  if (auto* B = As<TSQLBinaryExpression>(E)) {
    // The left side is resolved before it is looked at: that moves a ? standing behind the marker
    // to the front, where BeginsWithQuestionMark finds it.
    VisitExpression(B->Left.get(), Ctx);
    const bool RightIsNull = VisitExpression(B->Right.get(), Ctx);
    TSQLIdentifierName* Left = IdentifierOf(B->Left.get());
    if (RightIsNull && BeginsWithQuestionMark(Left)) {
      // An optional condition without a value: the whole comparison goes.
      B->Left = IntegerOne(B);
      // Left points into the operand freed by the assignment above, so it must not be used from
      // here on.
      B->Right = IntegerOne(B);
      // 1 = 1 is true for each row, so an AND around it is decided by its other side: "?[Total] =
      // null and [Code] = 5" filters by Code alone.
      B->Operation = TSQLBinaryOperation::boEQ;
    } else if (RightIsNull && Left) {
      B->Operation = NullTestOf(B->Operation);
    } else if (BeginsWithQuestionMark(Left)) {
      // With a value the condition stays and only the sign goes: for field 12 under alias o,
      // "?[Total] = 5" becomes "o.f12 = 5".
      RemoveLeadingQuestionMark(*Left);
    }
    // In "x = 1 and [Total] = null" the AND receives true as well; its left side is a comparison,
    // not an identifier, so it is kept as it is.
    return RightIsNull;
  }
  if (auto* T = As<TSQLTernaryExpression>(E)) {
    VisitExpression(T->Left.get(), Ctx);
    VisitExpression(T->Middle.get(), Ctx);
    VisitExpression(T->Right.get(), Ctx);
    return false;
  }
  if (auto* Sub = As<TSQLSelectionExpression>(E)) {
    // Unqualified names inside resolve against the enclosing form first.
    if (Sub->Select) {
      // A marked name without a qualifier has to be a field of the enclosing form: otherwise
      // ResolveFieldName throws before the inner form is tried. Inner fields therefore need their
      // form or alias in front, and the second call resolves those.
      ProcessSelectParts(*Sub->Select, Ctx);
      ProcessStatement(*Sub->Select);
    }
    return false;
  }
  if (auto* A = As<TSQLAggregateFunctionExpression>(E)) {
    VisitExpression(A->Expression.get(), Ctx);
    return false;
  }
  if (auto* List = As<TSQLListExpression>(E)) {
    for (const auto& Item : List->List)
      VisitElement(Item.get(), Ctx);
    return false;
  }
  if (auto* Call = As<TSQLFunctionCallExpression>(E)) {
    if (Call->Arguments)
      for (const auto& Arg : *Call->Arguments)
        VisitElement(Arg.get(), Ctx);
    return false;
  }
  if (auto* Cast = As<TSQLCastExpression>(E)) {
    VisitExpression(Cast->Value.get(), Ctx);
    return false;
  }
  if (auto* Extract = As<TSQLExtractExpression>(E)) VisitExpression(Extract->Value.get(), Ctx);
  return false;
}

// [Field], [Form].[Field], alias.[Field] and [Form].column become
// table-or-alias.f<id> (table-or-alias.column); other names stay as they
// are. An optional reference keeps its "?" in front of the result, for the
// comparison around it.
void TkxSQLParser::ResolveFieldName(TSQLIdentifierName& Name, const TFormContext& Ctx) {
  std::vector<TSQLNamePart> Parts = Name.Parts();
  if (Parts.empty()) return;
  bool Optional = false;
  if (Parts[0].Text.starts_with('?') || Name.Name().find("___?") != std::string::npos) {
    // Takes out the first ? only, so ___?Orders becomes ___Orders and the marker test and lookup
    // see the bare name. Parts is a copy: Name itself keeps its ? until it is rebuilt.
    for (TSQLNamePart& P : Parts) {
      size_t Q = P.Text.find('?');
      if (Q == std::string::npos) continue;
      P.Text.erase(Q, 1);
      Optional = true;
      break;
    }
  }
  auto FieldColumn = [&](std::string_view Written) {
    std::string FieldName = Restored(Written.substr(Marker.size()));
    const TkxField* Field = Ctx.Form.FindByFieldName(FieldName);
    if (!Field)
      throw ESQLDialectError(
          Format(rsfieldnotfound.Text(), {Variant(Ctx.Form.FormCaption + " -> " + FieldName)}));
    return TSQLNamePart{FieldStr(Field->Id), false};
  };
  std::vector<TSQLNamePart> Prefix;
  // Once a table has an alias, SQL wants that alias in references; without one the prefix is the
  // same TableStr text that ProcessTable puts into the FROM clause.
  if (Ctx.Alias)
    Prefix = Ctx.Alias->Parts();
  else
    Prefix.push_back({TableStr(Ctx.Form.Id), false});

  std::vector<TSQLNamePart> Result;
  if (Parts.size() == 1) {
    if (!HasMarker(Parts[0].Text)) return;
    Result = Prefix;
    Result.push_back(FieldColumn(Parts[0].Text));
  } else {
    std::string_view First = Parts[0].Text;
    if (HasMarker(First)) First.remove_prefix(Marker.size());
    const std::string Qualifier = Restored(First);
    const bool Matches = Utf8SameText(Qualifier, Ctx.Form.FormCaption) ||
                         (Ctx.Alias && Utf8SameText(Qualifier, Ctx.Alias->Name()));
    // The name may belong to another form: leaving it whole, ? included, lets that form's own pass
    // resolve it.
    if (!Matches) return;
    Result = Prefix;
    if (HasMarker(Parts[1].Text)) {
      // The rest as one field name, as written after the first dot.
      std::string Rest = Parts[1].Text;
      // The marker stands on the first piece: ___Price and Net are joined to ___Price.Net, and the
      // field looked up is Price.Net.
      for (size_t I = 2; I < Parts.size(); ++I)
        Rest += "." + Parts[I].Text;
      Result.push_back(FieldColumn(Rest));
    } else {
      // [Orders].id becomes o.id. A resolved name such as o.f12 may pass here again and comes out
      // the same.
      Result.insert(Result.end(), Parts.begin() + 1, Parts.end());
    }
  }
  if (Optional) Result[0].Text.insert(0, "?");
  Name.SetName("");
  for (const TSQLNamePart& P : Result)
    Name.AddPart(P.Text, P.Quoted);
}

void TkxSQLParser::CollectMainTable(const TSQLSelectStatement& S) {
  FMainTable.clear();
  FColumns.clear();
  FParamNames.clear();
  if (S.Tables.Empty()) return;
  TSQLElement* First = S.Tables.Elements(0);
  // Follows the left sides down to the first table of the FROM clause. When that is a derived
  // table, nothing is collected.
  while (auto* Join = As<TSQLJoinTableReference>(First))
    First = Join->Left.get();
  auto* Table = As<TSQLSimpleTableReference>(First);
  if (!Table || !Table->ObjectName) return;
  FMainTable = Table->ObjectName->Name();
  const std::string Accepted = Table->AliasName ? Table->AliasName->Name() : FMainTable;
  for (const auto& Item : S.Fields) {
    auto* Field = As<TSQLSelectField>(Item.get());
    if (!Field) continue;
    auto* Id = As<TSQLIdentifierExpression>(Field->Expression.get());
    if (!Id || !Id->Identifier || Id->ElementIndex != -1) continue;
    const std::string& Name = Id->Identifier->Name();
    size_t Dot = Name.find('.');
    std::string Qualifier = Dot == std::string::npos ? std::string() : Name.substr(0, Dot);
    std::string Column = Dot == std::string::npos ? Name : Name.substr(Dot + 1);
    if (Column.size() > 255) Column.resize(255);
    // With main table alias o, c.f3 belongs to a joined table and is skipped; a column without a
    // qualifier counts as the main table's.
    if (!Qualifier.empty() && !SameText(Qualifier, Accepted)) continue;
    FColumns.push_back(std::move(Column));
    // Pushed together with FColumns so that both keep the same index. The parameter is bound to
    // the dataset field of its name, which is the alias when there is one; empty stands for the
    // column's own name.
    FParamNames.push_back(Field->AliasName ? Field->AliasName->Name() : std::string());
  }
}

// For id and "f12 as Total" of table t5 this gives "insert into t5 (id,f12) values (:id,:Total)".
// Without columns it is empty, and ApplyUpdates then refuses to write.
std::string TkxSQLParser::GetInsertSQL() const {
  if (FColumns.empty()) return {};
  std::vector<std::string> Params;
  for (size_t I = 0; I < FColumns.size(); ++I)
    Params.push_back(FParamNames[I].empty() ? FColumns[I] : FParamNames[I]);
  return "insert into " + FMainTable + " (" + Joined(FColumns, "", ",") + ") values (" +
         Joined(Params, ":", ",") + ")";
}

std::string TkxSQLParser::GetUpdateSQL() const {
  if (FColumns.empty()) return {};
  std::string Sets;
  for (size_t I = 0; I < FColumns.size(); ++I) {
    if (I) Sets += ",";
    Sets += FColumns[I] + "=:" + (FParamNames[I].empty() ? FColumns[I] : FParamNames[I]);
  }
  // The row is found through the dataset field id, so the select has to return it;
  // TRowStatement::Prepare raises the missing-field error otherwise.
  return "update " + FMainTable + " set " + Sets + " where id=:id";
}

// Needs no columns, unlike the other two. WriteChanges puts the deleted id into every parameter,
// so :id has to stay the only one.
std::string TkxSQLParser::GetDeleteSQL() const {
  return "delete from " + FMainTable + " where id=:id";
}

// Append and AssignIds draw new ids from this generator, so a table whose rows they number needs
// one of this name.
std::string TkxSQLParser::GetGeneratorName() const {
  return "gen_" + FMainTable;
}

} // namespace kx
