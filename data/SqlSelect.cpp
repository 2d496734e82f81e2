/*
 * Builds a form's select as text from three pieces that grow together: the select list, the joins
 * and the alias list. SqlSelectStatement gathers the columns first and the conditions next, and
 * joins the pieces into one text last, because columns and conditions alike may append joins that
 * the FROM part must hold. Column helpers end every column with a comma, which the caller cuts off
 * once. A join is looked up by its key before it is added, so a field, a filter and an object
 * field that take the same path share one alias.
 */
#include "data/SqlSelect.h"

#include "base/CompilerQuirks.h"
#include "base/Exceptions.h"
#include "base/Utf8.h"
#include "data/DBObjectNames.h"
#include "data/Session.h"
#include "data/SqlFilters.h"
#include "data/SqlSelectParts.h"
#include "expr/FilterParsers.h"
#include "model/ComponentCast.h"
#include "model/FormLayout.h"
#include "model/FormLookups.h"
#include "model/FormManager.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxProps.h"
#include "model/KxShapes.h"
#include "model/KxUsers.h"

#include <algorithm>

namespace kx {

namespace {

// Firebird's VARCHAR of a UTF-8 connection holds 1 to 8191 characters; a
// path cast outside that range fails, and with it every select over the tree.
constexpr int64_t kMaxPathLength = 8191;

// ParentField is the id of the box that points to the parent record; a null form counts as no
// tree, so callers may pass a failed lookup straight in.
bool IsTree(const TkxForm* Form) {
  return Form && Form->ParentField > 0;
}

// The source form of a combo or lookup box; null when it names none.
const TkxForm* SourceFormOf(const TFormManager& Forms, const TkxComponent& Box) {
  int32_t Id = GetSourceTId(&Box);
  return Id > 0 ? Forms.FindForm(Id) : nullptr;
}

// Only tells that both ids are set; whether the source form exists is not asked here.
bool HasSource(const TkxLookupComboBox& Box) {
  return Box.SourceTId > 0 && Box.SourceFId > 0;
}

// Whether the list of Form joins the field's source with an inner join (a
// required lookup into a tree, directly or as the second step of an object
// field), which drops the records without a value.
bool DropsRows(TSession& Session, const TkxForm& Form, const TkxField& F) {
  // Compared with the whole text JoinStr returns, so the blanks on both sides must stay the same
  // as there.
  constexpr std::string_view Inner = " inner join ";
  const TFormManager& Forms = Session.GetFormMan();
  if (auto* Box = ComponentCast<const TkxLookupComboBox>(&F))
    return HasSource(*Box) && JoinStr(Session, *Box, *Box) == Inner;
  auto* Object = ComponentCast<const TkxObjectField>(&F);
  if (!Object || Object->FieldId <= 0) return false;
  // An object field reads through a box of the same form, so that box decides first whether
  // records drop out.
  auto* Box = ComponentCast<const TkxLookupComboBox>(Form.FindById(Object->ObjId));
  if (!Box || !HasSource(*Box)) return false;
  // An inner first step drops records whatever field is shown behind it, so the second step need
  // not be looked at.
  if (JoinStr(Session, *Box, *Box) == Inner) return true;
  const TkxForm* Source = Forms.FindForm(Box->SourceTId);
  auto* Next =
      Source ? ComponentCast<const TkxLookupComboBox>(Source->FindById(Object->FieldId)) : nullptr;
  // The arguments stand in the same order as in AddObjectFieldJoin; if the two differed, the count
  // would no longer match the list.
  return Next && HasSource(*Next) && JoinStr(Session, *Box, *Next) == Inner;
}

// The role's selection condition of the form as SQL; "" when it has none.
std::string SelectionCondition(ISqlRecordSet& RecordSet, std::string& Joins, TAliasList& Aliases) {
  TSession& Session = RecordSet.SqlSession();
  std::string Cond = Session.GetUserMan().GetSelCond(Session.RoleId, RecordSet.SqlForm().Id);
  if (Cond.empty()) return "";
  try {
    return ParseSourceFilter(RecordSet, nullptr, Cond, Joins, Aliases);
  } catch (const EFilterParserError& E) {
    // The filter error is raised again as a select statement error that names the selection
    // condition and keeps the position within it.
    throw CarryNamedSource(ESQLSelectStatementError(E.Message(), rsselcond, E.Position), E);
  }
}

// The user filter of the form, then one exists test per sub-form whose user
// filter holds something; each test has joins of its own, since a join
// there names the sub-form's table, which only the test's FROM knows.
std::string UserFilterCondition(TSession& Session, const TkxForm& Form, std::string& Joins,
                                TAliasList& Aliases) {
  const std::string T = FormTableName(Form.Id);
  std::string Result = SqlFormFilter(Session, Form, Joins, Aliases);
  // Every piece ends with " and " so that the loop can append without asking whether it is the
  // first; the last five characters are cut at the end.
  if (!Result.empty()) Result += " and ";
  const TFormManager& Forms = Session.GetFormMan();
  for (int I = 0; I < Forms.FormCount(); ++I) {
    const TkxForm& Sub = *Forms.GetForms(I);
    if (Sub.PId != Form.Id) continue;
    const std::string S = FormTableName(Sub.Id);
    // The sub-form's joins start from its own table and stay inside the exists test. The alias
    // list is still the statement's, so an alias inside the test does not repeat one used outside.
    std::string SubJoins = S;
    std::string Cond = SqlFormFilter(Session, Sub, SubJoins, Aliases);
    if (Cond.empty()) continue;
    // For form 5 with sub-form 7 this gives "exists (select t7.id from t7 where t7.pid=t5.id and
    // ...)": the record is kept when at least one of its rows passes.
    Result += "exists (select " + S + ".id from " + SubJoins + " where " + S + ".pid=" + T +
              ".id and " + Cond + ") and ";
  }
  if (!Result.empty()) Result.resize(Result.size() - 5);
  return Result;
}

// " order by ..." of the form's grid sort columns; a sub-form without any
// is ordered by id (Firebird resolves it against the select list).
std::string OrderClause(TSession& Session, const TkxForm& Form, const TkxSortColList* SortCols) {
  std::string Order;
  for (const TOrderKey& Key : GridOrderKeys(Session, Form, SortCols)) {
    if (!Order.empty()) Order += ",";
    Order += Key.Column;
    if (Key.Desc) Order += " desc";
  }
  if (!Order.empty()) return " order by " + Order;
  return Form.PId > 0 ? " order by id" : "";
}

// The columns every record select begins with, each followed by ",".
std::string RecordHead(const TkxForm& Form, bool RecordVersion) {
  // The names are qualified since a joined source has an id column too. The head holds at least
  // the id, so a select list is not empty even without fields.
  const std::string T = FormTableName(Form.Id);
  std::string Head = T + ".id,";
  if (Form.PId > 0) Head += T + ".pid," + T + ".id as oldid,";
  if (RecordVersion) Head += T + ".rdb$record_version as " + std::string(RecordVersionColumn) + ",";
  return Head;
}

// The parentheses keep an "or" inside one part from reaching into the next: "a or b" and "c"
// become "(a or b) and (c)". An empty part is dropped, as "()" would be a syntax error.
void AddPart(std::vector<std::string>& Parts, const std::string& Part) {
  if (!Part.empty()) Parts.push_back("(" + Part + ")");
}

} // namespace

// One field may bring several columns, but its "f" + id column is there in every case, as null
// where an object field leads nowhere, so readers find the name they expect.
void AppendFieldColumns(TSession& Session, const TkxForm& Form, const TkxField& Field,
                        std::string& Select, std::string& Joins, TAliasList& Aliases) {
  const std::string T = FormTableName(Form.Id);
  const std::string F = FieldColumnName(Field.Id);
  if (auto* Object = ComponentCast<const TkxObjectField>(&Field)) {
    // An ObjId that names no lookup box (a stale design) counts as no box.
    const auto* Box = Object->ObjId > 0 && Object->FieldId > 0
                          ? ComponentCast<const TkxLookupComboBox>(Form.FindById(Object->ObjId))
                          : nullptr;
    if (!Box || !AddObjectFieldJoin(Session, *Box, *Object, Select, Joins, Aliases))
      Select += "null as " + F + ",";
    return;
  }
  // A record id has no column of its own in the table; its value is the key.
  if (ComponentCast<const TkxRecordId>(&Field)) {
    Select += T + ".id as " + F + ",";
    return;
  }
  // For a lookup box this is the stored id of the source record; the text shown follows as a
  // second column with the suffix.
  Select += T + "." + F + ",";
  if (auto* Box = ComponentCast<const TkxLookupComboBox>(&Field)) {
    if (AddLookupJoin(Session, *Box, Joins, Aliases))
      Select += AliasStr(Aliases, LookupJoinKey(*Box)) + "." +
                LookupShownColumn(Session.GetFormMan(), *Box) + " as " + F + kLookupTextSuffix +
                ",";
    else
      Select += "null as " + F + kLookupTextSuffix + ",";
    return;
  }
  // The image test comes first and also picks the last stored column: the thumbnail for an image,
  // the description for another file.
  const bool Image = ComponentCast<const TkxDBImage>(&Field) != nullptr;
  const bool File = !Image && ComponentCast<const TkxFile>(&Field) != nullptr;
  if (!Image && !File) return;
  Select += T + "." + F + kSourceSuffix + ",";
  Select += T + "." + F + kDestSuffix + ",";
  Select += T + "." + F + (Image ? kThumbSuffix : kDescSuffix) + ",";
  // A constant and no table column: every row starts with 0 here.
  Select += "0 as " + F + kCounterSuffix + ",";
}

void AppendRecordColumns(TSession& Session, const TkxForm& Form, bool RecordVersion,
                         std::string& Select, std::string& Joins, TAliasList& Aliases) {
  Select += RecordHead(Form, RecordVersion);
  for (const TkxField* F : Form.GetFields())
    AppendFieldColumns(Session, Form, *F, Select, Joins, Aliases);
}

// Runs the column code for its joins alone and throws the columns away. Fields joined with a left
// join are passed over, since such a join removes no record from the count.
void AppendRowJoins(TSession& Session, const TkxForm& Form, std::string& Joins,
                    TAliasList& Aliases) {
  std::string Unused;
  for (const TkxField* F : Form.GetFields())
    if (DropsRows(Session, Form, *F)) AppendFieldColumns(Session, Form, *F, Unused, Joins, Aliases);
}

// Each parser call may append to Joins and Aliases, so the caller must not write the FROM part
// before this returns. The custom filter applies whatever the two flags say.
std::vector<std::string> RecordsConditions(ISqlRecordSet& RecordSet, bool UseSelCond,
                                           bool UseUserFilter, std::string& Joins,
                                           TAliasList& Aliases) {
  const TkxForm& Form = RecordSet.SqlForm();
  std::vector<std::string> Parts;
  if (UseSelCond) AddPart(Parts, SelectionCondition(RecordSet, Joins, Aliases));
  if (UseUserFilter)
    AddPart(Parts, UserFilterCondition(RecordSet.SqlSession(), Form, Joins, Aliases));
  if (!Form.CustomFilter.empty())
    AddPart(Parts, ParseSourceFilter(RecordSet, RecordSet.CustomFilterRecordSet(),
                                     Form.CustomFilter, Joins, Aliases));
  return Parts;
}

// The parts come already in parentheses; no parts give an empty text, so the statement then has no
// where at all.
std::string WhereClause(const std::vector<std::string>& Parts) {
  std::string Where;
  for (size_t I = 0; I < Parts.size(); ++I)
    Where += (I == 0 ? " where " : " and ") + Parts[I];
  return Where;
}

std::vector<TOrderKey> GridOrderKeys(TSession& Session, const TkxForm& Form,
                                     const TkxSortColList* SortCols) {
  std::vector<TOrderKey> Keys;
  if (!Form.Grid) return Keys;
  const TkxCustomGrid& Grid = *Form.Grid;
  const TkxSortColList& List = SortCols ? *SortCols : Grid.SortCols;
  for (int I = 0; I < List.Count(); ++I) {
    const TkxSortCol& Sort = *List.Items(I);
    // Stale designs keep sort columns of removed grid columns or fields;
    // ordering by them would fail the whole list.
    if (Sort.ColIndex < 0 || Sort.ColIndex >= Grid.Columns.Count()) continue;
    // ColIndex is a position in the grid's columns, not a component id; the id of the column at
    // that position leads to the field.
    const int32_t Id = Grid.Columns.Columns(Sort.ColIndex)->Id;
    const TkxField* Shown = Form.FindById(Id);
    if (!Shown) continue;
    // The sort list of a form list is shared by every session of the design.
    if (Session.MetaData() && !IsShownToRole(Session.GetUserMan(), Session.RoleId, *Shown))
      continue;
    // The names are those the select list gives out. A lookup is ordered by the text shown, not by
    // the stored id, and a file by its description.
    std::string Column = FieldColumnName(Id);
    if (ComponentCast<const TkxLookupComboBox>(Shown))
      Column += kLookupTextSuffix;
    else if (ComponentCast<const TkxFile>(Shown))
      Column += kDescSuffix;
    Keys.push_back({Shown, std::move(Column), Sort.Desc});
  }
  return Keys;
}

// With 20 records a page, page 107374183 skips 2147483640 and passes; the next page would skip
// 2147483660, above 2147483647, and raises.
void CheckFirstSkip(int64_t First, int64_t Skip) {
  if (First < 0 || First > INT32_MAX || Skip < 0 || Skip > INT32_MAX)
    throw ERangeError("FIRST " + std::to_string(First) + " SKIP " + std::to_string(Skip) +
                      ": out of the range of a 32-bit integer");
}

// The position found is the alias number. Keys are only appended, so an alias already written into
// the text stays valid.
int TAliasList::IndexOf(std::string_view Key) const {
  auto It = std::find(FKeys.begin(), FKeys.end(), Key);
  return It == FKeys.end() ? -1 : int(It - FKeys.begin());
}

// Callers test Contains first: for a key added twice IndexOf would go on giving the first
// position.
int TAliasList::Add(std::string Key) {
  FKeys.push_back(std::move(Key));
  return int(FKeys.size()) - 1;
}

std::string SqlSelectStatement(ISqlRecordSet& RecordSet, const std::vector<const TkxField*>* Fields,
                               bool UseSelCond, bool UseUserFilter,
                               const std::string& ExtraCondition, int64_t RecordId, bool Distinct,
                               int64_t Skip, int64_t First, bool CountOnly, bool RecordSelCond,
                               const TkxSortColList* SortCols, bool RecordVersion) {
  const TkxForm& Form = RecordSet.SqlForm();
  TSession& Session = RecordSet.SqlSession();
  const std::string T = FormTableName(Form.Id);

  TAliasList Aliases;
  std::string Joins = T;
  std::string Select;
  // A field list wins over CountOnly for the select list; CountOnly then still leaves out the
  // order.
  if (Fields) {
    Select = RecordHead(Form, RecordVersion);
    for (const TkxField* F : *Fields)
      if (F) AppendFieldColumns(Session, Form, *F, Select, Joins, Aliases);
    Select.pop_back(); // the trailing ","
  } else if (!CountOnly) {
    AppendRecordColumns(Session, Form, RecordVersion, Select, Joins, Aliases);
    Select.pop_back();
  } else {
    // The count counts what the list shows.
    AppendRowJoins(Session, Form, Joins, Aliases);
    Select = "count(" + T + ".id)";
  }

  std::vector<std::string> Parts;
  // A negative id means all records. For a single record the user filter and the custom filter are
  // not applied.
  if (RecordId < 0) {
    Parts = RecordsConditions(RecordSet, UseSelCond, UseUserFilter, Joins, Aliases);
  } else {
    Parts.push_back("(" + T + ".id=" + std::to_string(RecordId) + ")");
    if (RecordSelCond) AddPart(Parts, SelectionCondition(RecordSet, Joins, Aliases));
    // A record opened by id is found even when a required lookup is empty.
    Joins = StringReplaceAll(Joins, "inner join", "left join");
  }
  // Added in both cases, so a sub-form's "t7.pid=12" stands beside the filters as a part of its
  // own.
  AddPart(Parts, ExtraCondition);

  std::string Sql;
  // Distinct writes neither number, so they are checked only without it. Page 3 of a list, with
  // First 20 and Skip 40, begins "select first 20 skip 40 ".
  if (!Distinct) CheckFirstSkip(First, Skip);
  if (Distinct)
    Sql = "select distinct ";
  else if (Skip != 0 || First != 0)
    Sql = "select first " + std::to_string(First) + " skip " + std::to_string(Skip) + " ";
  else
    Sql = "select ";
  // Joins is complete only here, after columns and conditions have both added to it.
  Sql += Select + " from " + Joins + WhereClause(Parts);
  if (!CountOnly && RecordId < 0) Sql += OrderClause(Session, Form, SortCols);
  return Sql;
}

std::string SubFormRowsCondition(const TkxForm& SubForm, int64_t ParentId) {
  return FormTableName(SubForm.Id) + ".pid=" + std::to_string(ParentId);
}

std::string JoinStr(TSession& Session, const TkxComponent& A, const TkxComponent& B) {
  return JoinStr(Session.GetFormMan(), A, B);
}

std::string JoinStr(const TFormManager& Forms, const TkxComponent& A, const TkxComponent& B) {
  // A counts as well as B: when a record may leave the first box empty, an inner join at the
  // second step would drop it although the second box is required.
  if (GetRequired(&A) && GetRequired(&B) && IsTree(SourceFormOf(Forms, B))) return " inner join ";
  return " left join ";
}

// A tree form's path select makes the display column carry the whole path.
std::string JoinSource(const TFormManager& Forms, int32_t FormId) {
  const TkxForm* Form = Forms.FindForm(FormId);
  // The path is empty for a missing form, for one that is no tree and for a tree without a display
  // field; all three fall back to the table name.
  std::string Path = Form ? SqlObjectPath(*Form, true) : std::string();
  return Path.empty() ? FormTableName(FormId) : "(" + Path + ")";
}

std::string LookupShownColumn(const TFormManager& Forms, const TkxLookupComboBox& Box) {
  // A record id is stored as the key, so there is no "f" column to read for it.
  if (ComponentCast<const TkxRecordId>(GetLookupSourceComponent(Forms, Box))) return "id";
  return FieldColumnName(Box.SourceFId);
}

std::string AliasStr(const TAliasList& Aliases, std::string_view Key) {
  int I = Aliases.IndexOf(Key);
  // Stops a join that was forgotten here instead of writing the alias "a-1" into the statement.
  if (I < 0) throw Exception("AliasStr: " + std::string(Key) + " is -1");
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  return "a" + std::to_string(I);
  KX_GCC12_NO_FALSE_RESTRICT_END
}

// The box id is part of the key, so two boxes of form 5 into form 8 get "t5_f12_t8" and
// "t5_f13_t8" and are joined separately: they may point to different records.
std::string LookupJoinKey(const TkxLookupComboBox& Box) {
  const TkxForm* Owner = FormOf(Box);
  return FormTableName(Owner ? Owner->Id : 0) + "_" + FieldColumnName(Box.Id) + "_" +
         FormTableName(Box.SourceTId);
}

bool AddLookupJoin(TSession& Session, const TkxLookupComboBox& Box, std::string& Joins,
                   TAliasList& Aliases) {
  if (!HasSource(Box)) return false;
  std::string Key = LookupJoinKey(Box);
  // True also when the join was there before: the answer means that the alias can be used.
  if (Aliases.Contains(Key)) return true;
  // The key goes in before the text is built, because AliasStr raises for an unknown key. With an
  // empty list, box 12 of form 5 into form 8 gives " left join t8 a0 on t5.f12=a0.id".
  Aliases.Add(Key);
  const TkxForm* Owner = FormOf(Box);
  Joins += JoinStr(Session, Box, Box) + JoinSource(Session.GetFormMan(), Box.SourceTId) + " " +
           AliasStr(Aliases, Key) + " on " + FormTableName(Owner ? Owner->Id : 0) + "." +
           FieldColumnName(Box.Id) + "=" + AliasStr(Aliases, Key) + ".id";
  return true;
}

bool AddObjectFieldJoin(TSession& Session, const TkxLookupComboBox& Box,
                        const TkxObjectField& Field, std::string& SelectList, std::string& Joins,
                        TAliasList& Aliases) {
  // The first step is joined before the shown field is looked up, so the join may stay in the
  // statement even when false is returned below.
  if (!AddLookupJoin(Session, Box, Joins, Aliases)) return false;
  const TFormManager& Forms = Session.GetFormMan();
  const TkxForm* Source = Forms.FindForm(Box.SourceTId);
  const TkxField* Shown = Source ? Source->FindById(Field.FieldId) : nullptr;
  if (!Shown) return false;
  const std::string Key = LookupJoinKey(Box);
  const std::string A1 = AliasStr(Aliases, Key);
  const std::string F = FieldColumnName(Field.Id);
  if (auto* Next = ComponentCast<const TkxLookupComboBox>(Shown)) {
    if (!HasSource(*Next)) return false;
    // Extends the first key by the second hop, as in "t5_f12_t8_f20_t9", so several object fields
    // that go the same way share both joins.
    const std::string Key2 =
        Key + "_" + FieldColumnName(Next->Id) + "_" + FormTableName(Next->SourceTId);
    if (!Aliases.Contains(Key2)) {
      Aliases.Add(Key2);
      // Reads the second box's column through the first alias, so it must stand after the first
      // join: " left join t9 a1 on a0.f20=a1.id". A tree as first source works too, since its path
      // select lists its plain columns.
      Joins += JoinStr(Session, Box, *Next) + JoinSource(Forms, Next->SourceTId) + " " +
               AliasStr(Aliases, Key2) + " on " + A1 + "." + FieldColumnName(Next->Id) + "=" +
               AliasStr(Aliases, Key2) + ".id";
    }
    const std::string A2 = AliasStr(Aliases, Key2);
    SelectList += A2 + "." + LookupShownColumn(Forms, *Next) + " as " + F + ",";
    // The second column carries the id of the record whose text is shown, under the name "f" + id
    // + "id".
    SelectList += A2 + ".id as " + F + "id,";
    return true;
  }
  if (ComponentCast<const TkxRecordId>(Shown))
    SelectList += A1 + ".id as " + F + ",";
  else
    SelectList += A1 + "." + FieldColumnName(Shown->Id) + " as " + F + ",";
  return true;
}

std::string SqlObjectPath(TSession& Session, int32_t FormId, bool AllFields) {
  const TkxForm* Form = Session.GetFormMan().FindForm(FormId);
  return Form ? SqlObjectPath(*Form, AllFields) : std::string();
}

std::string SqlObjectPath(const TkxForm& Form, bool AllFields) {
  if (Form.ParentField <= 0) return "";
  const int32_t DisplayId = Form.GetParentFieldSourceFId();
  if (DisplayId == 0) return "";
  const TkxField* Display = Form.FindById(DisplayId);
  const std::string F = FormTableName(Form.Id);
  const std::string P = FieldColumnName(Form.ParentField);
  const std::string D = FieldColumnName(DisplayId);
  // Room for LevelCount display texts and a separator between each two.
  const int64_t Levels = Form.LevelCount;
  // Three levels of a field of size 50 need 3*50+2 = 152 characters. The sum is made in 64 bits
  // and then held between 1 and 8191.
  const std::string L = std::to_string(
      std::clamp<int64_t>(Levels * GetFieldSize(Display) + Levels - 1, 1, kMaxPathLength));

  // Starts at the records without a parent and adds their children level by level. LEFT in both
  // halves cuts a long path to the declared length instead of letting it fail. A record whose
  // chain of parents never ends at one without a parent is not reached and is missing from the
  // result.
  std::string Sql = "with recursive pathes as (select id, CAST(LEFT(" + D + "," + L +
                    ") as VARCHAR(" + L + ")) as " + D + " from " + F + " where " + P +
                    " is null union all select t.id,LEFT(p." + D + " || '\\' || t." + D + "," + L +
                    ") from " + F + " t join pathes p on t." + P + "=p.id) ";
  // The short form gives only the id and the path.
  if (!AllFields) return Sql + "select id," + D + " from pathes";
  Sql += "select p.id,p." + D;
  for (const TkxField* C : Form.GetFields()) {
    // Object fields and record ids have no column in the table. The display field is passed over
    // because the path already bears its name, and a derived table may not have two columns of one
    // name.
    if (ComponentCast<const TkxObjectField>(C) || ComponentCast<const TkxRecordId>(C) ||
        C->Id == DisplayId)
      continue;
    Sql += "," + F + "." + FieldColumnName(C->Id);
  }
  // The recursion carries only the id and the path; the other columns are fetched by joining the
  // table again on the id.
  return Sql + " from pathes p inner join " + F + " on p.id=" + F + ".id";
}

} // namespace kx
