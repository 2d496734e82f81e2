/*
 * Builds the selects behind lookup lists, filter pickers and tree branches, and runs those whose
 * answer is needed here. The three list functions differ in the flags they hand to one builder,
 * which gathers columns, joins, conditions and word tests and puts them together last. Parsing a
 * condition can add to the alias list and the join text passed along with it, so both must go into
 * the same select as the condition. Tree branches are read in two ways: as chains of ids up to the
 * root, or downwards from one record through the stored parents.
 */
#include "data/SqlLookups.h"

#include "base/FormatSettings.h"
#include "base/SqlLiterals.h"
#include "base/StringList.h"
#include "base/TextHelpers.h"
#include "base/Utf8.h"
#include "data/DBEngine.h"
#include "data/DBObjectNames.h"
#include "data/KxDataSet.h"
#include "data/Session.h"
#include "data/SqlFilters.h"
#include "data/SqlSelect.h"
#include "db/SqlQuery.h"
#include "model/FormLookups.h"
#include "model/FormManager.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxUsers.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace kx {

namespace {

// Null for a null pointer as well as for another class, so the result of FindById can be passed in
// unchecked.
template <class T>
const T* As(const TkxComponent* C) {
  return dynamic_cast<const T*>(C);
}

// Chain (ids from a record up to its root, joined by "\") holds Value as
// one of its ids.
bool ChainHolds(std::string_view Chain, std::string_view Value) {
  // A match inside a longer id does not count, so the search goes on behind it: for "5" in "15\5"
  // the hit at 1 follows a digit and is passed over, the one at 3 stands between "\" and the end.
  for (size_t At = Chain.find(Value); At != std::string_view::npos;
       At = Chain.find(Value, At + 1)) {
    const size_t End = At + Value.size();
    if ((At == 0 || Chain[At - 1] == '\\') && (End == Chain.size() || Chain[End] == '\\'))
      return true;
  }
  return false;
}

// The role's selection condition of form Source when its right applies it
// to lookup lists too; "" otherwise. Parsed with no record for its values.
std::string SelCondForLookups(TSession& Session, const TkxForm& Source, TAliasList& Aliases,
                              std::string& Joins) {
  const TkxUserManager& Users = Session.GetUserMan();
  // The right is asked before the condition is read, so a role whose condition does not extend to
  // lookups gets no restriction and no extra joins.
  if (!Users.GetApplySelCondToObj(Session.RoleId, Source.Id)) return "";
  std::string Cond = Users.GetSelCond(Session.RoleId, Source.Id);
  if (Cond.empty()) return "";
  return ParseFormFilter(Session, Source, nullptr, Cond, Joins, Aliases);
}

// The typed text's words: split at single blanks, empty ones skipped.
std::vector<std::string> Words(const std::string& Typed) {
  std::vector<std::string> R;
  if (Trim(Typed).empty()) return R;
  TStringList Parts;
  SplitString(Typed, " ", Parts);
  for (int I = 0; I < Parts.Count(); ++I)
    if (!Parts[I].empty()) R.push_back(Parts[I]);
  return R;
}

// What the parts of one lookup list differ in.
struct TListKind {
  bool BoxCondition;   // the box's Filter (and so its record) applies
  bool ListFields;     // the box's list fields are columns and searched
  bool EveryWordMatch; // words joined by " and " (else " or ")
};

// The condition that keeps a tree record's own branch out of its parent
// box's list: a record below itself would leave the tree's paths, and its
// branch would vanish from every list. Empty for any other box, and while
// the record is new (nothing lies below it yet).
std::string OwnBranchExcluded(TSession& Session, IExprRecordSet& RecordSet,
                              const TkxLookupComboBox& Box, const std::string& Table) {
  const TkxForm* Form = RecordSet.Form();
  if (!Form || !IsTreeParentBox(*Form, Box)) return "";
  IExprDataSet& D = RecordSet.DataSet();
  if (!D.HasField("id")) return "";
  const Variant Id = D.FieldValue("id");
  // Without an id there is nothing to exclude. A record being inserted that already has one is
  // kept out by that id alone, and the tree is not read for it.
  if (Id.IsEmptyOrNull()) return "";
  const std::vector<int64_t> Branch = D.State() == dsInsert
                                          ? std::vector<int64_t>{Id.AsInteger()}
                                          : GetTreeDescendants(Session, *Form, Id.AsInteger());
  // Firebird takes at most 1500 items in one list.
  constexpr size_t PerList = 1000;
  std::string Cond;
  // The lists are joined by "and", since an id must be missing from every one of them; with "or"
  // an id in one list would pass by the other. 2500 ids give lists of 1000, 1000 and 500.
  for (size_t I = 0; I < Branch.size(); I += PerList) {
    if (!Cond.empty()) Cond += " and ";
    Cond += Table + ".id not in (";
    for (size_t K = I; K < std::min(Branch.size(), I + PerList); ++K) {
      if (K > I) Cond += ',';
      Cond += SqlIntegerLiteral(Branch[K]);
    }
    Cond += ")";
  }
  return Cond;
}

// The order of the steps matters: list fields and conditions both append to J and Aliases, so the
// from clause can be written only after both are done. The select list always starts with the id
// and the display text, and the list fields follow from the third column on.
std::string LookupListSql(TSession& Session, IExprRecordSet* RecordSet,
                          const TkxLookupComboBox& Box, const std::string& Typed, int64_t First,
                          int64_t Skip, const TListKind& Kind) {
  if (Box.SourceTId <= 0 || Box.SourceFId <= 0) return "";
  const TFormManager& Forms = Session.GetFormMan();
  const TkxForm* Source = Forms.FindForm(Box.SourceTId);
  if (!Source) return "";
  const std::string S = FormTableName(Source->Id);
  CheckFirstSkip(First, Skip);

  std::string Sql = "select first " + SqlIntegerLiteral(First);
  if (Skip > 0) Sql += " skip " + SqlIntegerLiteral(Skip);
  Sql += " " + S + ".id," + S + "." + LookupShownColumn(Forms, Box);

  TAliasList Aliases;
  std::string J;
  TSearchMap Search;
  std::vector<int32_t> Searchable;
  if (Kind.ListFields) {
    for (int I = 0; I < Box.ListFields.Count(); ++I) {
      const TLCbxListField& LF = *Box.ListFields.Items(I);
      const TkxField* C = Source->FindById(LF.FieldId);
      if (!C) continue; // a field removed from the source form since
      const std::string F = FieldColumnName(C->Id);
      // Noted before the class is known: a lookup without a source gets no entry in Search, so its
      // word test becomes "1=0", which changes nothing among tests joined by "or".
      if (LF.Searchable) Searchable.push_back(C->Id);
      const auto* L = As<TkxLookupComboBox>(C);
      if (!L) {
        Sql += "," + S + "." + (As<TkxRecordId>(C) ? std::string("id") : F);
        continue;
      }
      // The column is kept as Null under the field's name, unlike that of a removed field, which
      // is left out and lets the later columns move up.
      if (L->SourceTId <= 0 || L->SourceFId <= 0) {
        Sql += ",null as " + F;
        continue;
      }
      const std::string Key = LookupJoinKey(*L);
      // List fields with the same join key share one join. The alias is asked for only after the
      // key is in the list, and the same alias serves the column below.
      if (!Aliases.Contains(Key)) {
        Aliases.Add(Key);
        const std::string A = AliasStr(Aliases, Key);
        J += JoinStr(Forms, Box, *L) + JoinSource(Forms, L->SourceTId) + " " + A + " on " + S +
             "." + F + "=" + A + ".id";
      }
      const std::string Shown = AliasStr(Aliases, Key) + "." + LookupShownColumn(Forms, *L);
      Sql += "," + Shown + " as " + F;
      // The word tests further down search this joined text, as the field's own column holds just
      // the id of the record it points to.
      Search[C->Id] = Shown;
    }
  }

  std::string Cond;
  // SqlLookupFilter already includes the role's condition, so the other branch is for lists
  // without the box's filter and adds the role's condition alone.
  if (Kind.BoxCondition && RecordSet)
    Cond = SqlLookupFilter(Session, *RecordSet, Box, Aliases, J);
  else if (std::string SelCond = SelCondForLookups(Session, *Source, Aliases, J); !SelCond.empty())
    Cond = "(" + SelCond + ")"; // as the box's own list adds it
  // The parentheses keep an "or" within the condition from letting the record's own branch back
  // in: "a or b and c" would be read as "a or (b and c)".
  if (RecordSet)
    if (std::string Own = OwnBranchExcluded(Session, *RecordSet, Box, S); !Own.empty())
      Cond = Cond.empty() ? Own : "(" + Cond + ") and " + Own;

  const std::vector<std::string> Ws = Words(Typed);
  if (!Ws.empty()) {
    const TSearchMap* Map = Kind.ListFields ? &Search : nullptr;
    std::string Tests;
    // Each word gives one test. With list fields it is a group joined by "or", so different words
    // may be found in different columns: of "red box", "red" may be in the display text and "box"
    // in a searchable field.
    for (const std::string& W : Ws) {
      std::string Test = SqlContainingTest(*Source, Box.SourceFId, W, Map);
      if (Kind.ListFields) {
        for (int32_t Id : Searchable)
          Test += " or " + SqlContainingTest(*Source, Id, W, Map);
        Test = "(" + Test + ")";
      }
      if (!Tests.empty()) Tests += Kind.EveryWordMatch ? " and " : " or ";
      Tests += Test;
    }
    // The tests are put in parentheses as a whole because they may be joined by "or"; otherwise a
    // record could match one word and escape the conditions before it.
    Cond = (Cond.empty() ? "" : "(" + Cond + ") and ") + "(" + Tests + ")";
  }

  // The path select is given the table's own name as alias, so every column, join and condition
  // built above with S fits it unchanged. An empty path means the plain table.
  std::string Path = SqlObjectPath(*Source, true);
  Sql += Path.empty() ? " from " + S : " from (" + Path + ") " + S;
  Sql += J;
  if (!Cond.empty()) Sql += " where " + Cond;
  // Column 2 is the display text whatever list fields follow it; for a tree this sorts by the
  // whole path.
  return Sql + " order by 2";
}

} // namespace

// The recursion starts at the records without a parent and puts each child's id before its
// parent's chain: with 6 below 5 and 9 below 6 the rows are "5", "6\5" and "9\6\5".
std::string SqlTreeBranchChains(const TkxForm& Form) {
  if (Form.ParentField <= 0) return "";
  const std::string F = FormTableName(Form.Id);
  const std::string P = FieldColumnName(Form.ParentField);
  // 8191 characters, the most a UTF-8 VARCHAR holds: a chain of ten-digit
  // ids passes 100 characters at ten levels.
  return "with recursive pathes as (select id, cast(id as varchar(8191)) as pid from " + F +
         " where " + P + " is null union all select t.id, t.id || '\\' || p.pid from " + F +
         " t join pathes p on t." + P + "=p.id) select pid from pathes";
}

std::string GetTreeBranchIds(TSession& Session, int32_t FormId, const std::string& RecordId) {
  const TkxForm* Form = Session.GetFormMan().FindForm(FormId);
  if (!Form || Form->ParentField <= 0) return "";
  if (RecordId.empty()) return "\\"; // no id is in any chain
  // A plain query: the chains are read once, forward, and never edited.
  TSqlQuery DS;
  Session.DBase().AttachDataSet(DS);
  DS.SQL = SqlTreeBranchChains(*Form);
  DS.Open();
  std::string Result = "\\";
  for (; !DS.Eof(); DS.Next()) {
    const std::string Chain = DS.Fields(0).AsString();
    if (!ChainHolds(Chain, RecordId)) continue;
    // The first id of a chain is the record itself. A root's chain has no "\", so find gives npos
    // and the whole chain is appended. For record 6 the chain "9\6\5" adds "9\".
    Result.append(Chain, 0, Chain.find('\\'));
    Result += '\\';
  }
  return Result;
}

// The parent links are read in one query and followed in memory, level by level, rather than with
// a query for each record. Roots are left out of the read because they are nobody's child.
std::vector<int64_t> GetTreeDescendants(TSession& Session, const TkxForm& Form, int64_t RecordId) {
  if (Form.ParentField <= 0) return {};
  TSqlQuery DS;
  Session.DBase().AttachDataSet(DS);
  DS.SQL = "select id, " + FieldColumnName(Form.ParentField) + " from " + FormTableName(Form.Id) +
           " where " + FieldColumnName(Form.ParentField) + " is not null";
  DS.Open();
  // Keyed by the parent, with the child as value, so equal_range gives all direct children of a
  // record.
  std::multimap<int64_t, int64_t> Children;
  for (; !DS.Eof(); DS.Next())
    Children.emplace(DS.Fields(1).AsInteger(), DS.Fields(0).AsInteger());
  std::vector<int64_t> Branch{RecordId};
  std::set<int64_t> Seen{RecordId};
  // Branch is both the result and the queue: children are appended while it is walked, so the loop
  // goes by index, as push_back may move the elements. Seen lets each id in once; with 5 below 6
  // and 6 below 5, starting at 5 gives 5, 6 and stops.
  for (size_t I = 0; I < Branch.size(); ++I) {
    auto [From, To] = Children.equal_range(Branch[I]);
    for (auto It = From; It != To; ++It)
      if (Seen.insert(It->second).second) Branch.push_back(It->second);
  }
  return Branch;
}

bool IsTreeParentBox(const TkxForm& Form, const TkxLookupComboBox& Box) {
  return Form.ParentField > 0 && Box.Id == Form.ParentField && Box.SourceTId == Form.Id;
}

// Joins and Aliases may already hold entries of the caller, such as the joins of list fields. The
// caller must put Joins into the select that uses the returned condition, even where it adds other
// conditions to it.
std::string SqlLookupFilter(TSession& Session, IExprRecordSet& RecordSet,
                            const TkxLookupComboBox& Box, TAliasList& Aliases, std::string& Joins) {
  const TkxForm* Source = Session.GetFormMan().FindForm(Box.SourceTId);
  if (!Source) return "";
  std::string Result;
  if (!Box.Filter.empty())
    Result = ParseFormFilter(Session, *Source, &RecordSet, Box.Filter, Joins, Aliases);
  std::string SelCond = SelCondForLookups(Session, *Source, Aliases, Joins);
  if (!SelCond.empty()) Result += (Result.empty() ? "(" : " and (") + SelCond + ")";
  return Result;
}

std::string SqlLookupChoices(TSession& Session, IExprRecordSet* RecordSet,
                             const TkxLookupComboBox& Box, const std::vector<int64_t>& Ids) {
  if (Box.SourceTId <= 0 || Box.SourceFId <= 0 || Ids.empty()) return "";
  const TkxForm* Source = Session.GetFormMan().FindForm(Box.SourceTId);
  if (!Source) return "";
  const std::string S = FormTableName(Source->Id);
  TAliasList Aliases;
  std::string J;
  std::string Cond;
  // Without a record the box's Filter is left out, since its values are evaluated on one; the
  // role's condition applies either way.
  if (RecordSet)
    Cond = SqlLookupFilter(Session, *RecordSet, Box, Aliases, J);
  else
    Cond = SelCondForLookups(Session, *Source, Aliases, J);
  std::string In;
  for (int64_t Id : Ids) {
    if (!In.empty()) In += ',';
    In += SqlIntegerLiteral(Id);
  }
  // The list's own source: a tree as its path select, so that the
  // conditions read the same columns as in the list.
  std::string Path = SqlObjectPath(*Source, true);
  // A join of a condition may repeat a row, and LookupListHolds counts the rows it gets, so each
  // id must come back once.
  std::string Sql =
      "select distinct " + S + ".id from " + (Path.empty() ? S : "(" + Path + ") " + S);
  Sql += J + " where " + S + ".id in (" + In + ")";
  if (!Cond.empty()) Sql += " and (" + Cond + ")";
  return Sql;
}

bool LookupListHolds(TSession& Session, IExprRecordSet* RecordSet, const TkxLookupComboBox& Box,
                     const std::vector<int64_t>& Ids) {
  if (Ids.empty()) return true;
  const std::string Sql = SqlLookupChoices(Session, RecordSet, Box, Ids);
  // No select means the box has no usable source, so none of the ids can be confirmed.
  if (Sql.empty()) return false;
  // Duplicates are removed so that the count can be compared with the distinct rows: {7,3,7}
  // becomes {3,7} and needs two hits, so a result with 3 alone gives false. The sorting serves
  // both unique and binary_search.
  std::vector<int64_t> Wanted = Ids;
  std::sort(Wanted.begin(), Wanted.end());
  Wanted.erase(std::unique(Wanted.begin(), Wanted.end()), Wanted.end());
  std::unique_ptr<TkxDataSet> Q = Session.DBase().OpenDataSet(Sql);
  size_t Found = 0;
  for (; !Q->Eof(); Q->Next())
    if (std::binary_search(Wanted.begin(), Wanted.end(), Q->Fields(0).AsInteger())) ++Found;
  return Found == Wanted.size();
}

std::string SqlLookupList(TSession& Session, IExprRecordSet& RecordSet,
                          const TkxLookupComboBox& Box, const std::string& Typed, int64_t First,
                          int64_t Skip) {
  // The flags in order: the box's condition applies, no list fields, one matching word is enough.
  return LookupListSql(Session, &RecordSet, Box, Typed, First, Skip, {true, false, false});
}

std::string SqlLookupListWithFields(TSession& Session, IExprRecordSet& RecordSet,
                                    const TkxLookupComboBox& Box, const std::string& Typed,
                                    int64_t First, int64_t Skip) {
  // With list fields shown, each further word narrows the list instead of widening it.
  return LookupListSql(Session, &RecordSet, Box, Typed, First, Skip, {true, true, true});
}

std::string SqlFilterLookupList(TSession& Session, const TkxLookupComboBox& Box,
                                const std::string& Typed, int64_t First, int64_t Skip) {
  // Without a record neither the box's Filter nor the exclusion of a tree record's own branch can
  // apply.
  return LookupListSql(Session, nullptr, Box, Typed, First, Skip, {false, false, true});
}

// The class decides which text is searched and which characters a word may have; a word with
// others gives a test that is false for every row, so it drops out of an "or" and empties an
// "and". The word goes into the statement as a quoted literal.
std::string SqlContainingTest(const TkxForm& Source, int32_t ComponentId, const std::string& Word,
                              const TSearchMap* SearchMap) {
  const std::string T = FormTableName(Source.Id);
  const std::string C = T + "." + FieldColumnName(ComponentId);
  const TkxField* Comp = Source.FindById(ComponentId);
  const TFormatSettingsPtr FS = DefaultFormatSettings();
  const char* const No = "1=0";
  // The typed decimal separator is turned into the "." of the database's number text, so "12,5" is
  // searched as "12.5" where the separator is a comma. With Precission 2, 12.3456 has its "." at 3
  // and is cut to 3+2 characters, "12.34", so hidden decimals do not match.
  if (const auto* Calc = As<TkxCalcEdit>(Comp)) {
    if (!ConsistsOfDigitsAnd(Word, FS->DecimalSeparator)) return No;
    std::string W = Word;
    for (char& Ch : W)
      if (Ch == FS->DecimalSeparator) Ch = '.';
    // The number's text cut after its decimals.
    return "substring(" + C + " from 1 for position('.'," + C + ")+" +
           SqlIntegerLiteral(Calc->Precission) + ") containing " + SqlTextLiteral(W);
  }
  // The column is written out in the order of the short date format first, so that a part of a
  // date such as "31.12" can be found as it is displayed.
  if (As<TkxDateEdit>(Comp)) {
    if (!ConsistsOfDigitsAnd(Word, FS->DateSeparator)) return No;
    return SqlDatePattern(C) + " containing " + SqlTextLiteral(Word);
  }
  if (As<TkxTimeEdit>(Comp)) {
    if (!ConsistsOfDigitsAnd(Word, FS->TimeSeparator)) return No;
    return C + " containing " + SqlTextLiteral(Word);
  }
  if (As<TkxCheckBox>(Comp) || As<TkxCounter>(Comp)) {
    // '0' is a digit already, so passing it as the extra character allows digits only.
    if (!ConsistsOfDigitsAnd(Word, '0')) return No;
    return C + " containing " + SqlTextLiteral(Word);
  }
  if (As<TkxLookupComboBox>(Comp)) {
    // The column holds an id, so only the joined display text can be searched. Without a map, or
    // without an entry for the field, there is no such join to refer to.
    if (!SearchMap) return No;
    auto It = SearchMap->find(ComponentId);
    if (It == SearchMap->end()) return No;
    return It->second + " containing " + SqlTextLiteral(Word);
  }
  if (As<TkxRecordId>(Comp)) {
    if (!ConsistsOfDigitsAnd(Word, '0')) return No;
    // A record id is stored in the column id, not in a column named after the component.
    return T + ".id containing " + SqlTextLiteral(Word);
  }
  // Every other class, and a component the form does not have, is searched as plain text;
  // Firebird's containing ignores case.
  return C + " containing " + SqlTextLiteral(Word);
}

std::string SqlDatePattern(const std::string& Column) {
  const TFormatSettingsPtr FS = DefaultFormatSettings();
  const std::string Format = AsciiLowerCase(FS->ShortDateFormat);
  const std::string Separator = SqlTextLiteral(std::string(1, FS->DateSeparator));
  std::string R;
  const char* Unit = nullptr;
  const char* Width = nullptr;
  // Writes the unit collected so far and clears it, so two separators in a row, as in "dd, mm",
  // write nothing twice.
  auto Flush = [&] {
    if (!Unit) return;
    R += "lpad(extract(" + std::string(Unit) + " from " + Column + "), " + Width + ", '0') || " +
         Separator + " || ";
    Unit = nullptr;
  };
  // Repeated letters only set the same unit again, so "d" and "dd" both give two digits and "yy"
  // gives four. The separators of the format just end a unit; the text gets DateSeparator in their
  // place.
  for (char Ch : Format) {
    if (Ch == 'd') {
      Unit = "day";
      Width = "2";
    } else if (Ch == 'm') {
      Unit = "month";
      Width = "2";
    } else if (Ch == 'y') {
      Unit = "year";
      Width = "4";
    } else {
      Flush();
    }
  }
  Flush();
  // The separator part after the last unit.
  const size_t Trailing = 8 + Separator.size();
  if (R.size() < Trailing) return Column; // a format without day, month or year
  R.resize(R.size() - Trailing);
  return R;
}

bool ConsistsOfDigitsAnd(std::string_view Text, char C) {
  for (char Ch : Text)
    if ((Ch < '0' || Ch > '9') && Ch != C) return false;
  return true;
}

std::string SqlLookupValue(TSession& Session, const TkxLookupComboBox& Box, int64_t RecordId) {
  if (Box.SourceTId <= 0 || Box.SourceFId <= 0) return "";
  const TkxForm* Source = Session.GetFormMan().FindForm(Box.SourceTId);
  // The names come from the ids alone, so a select is built even when the source form is not
  // found; the form only adds the id column and the tree path.
  const std::string S = FormTableName(Box.SourceTId);
  const TkxField* Shown = Source ? Source->FindById(Box.SourceFId) : nullptr;
  const std::string D = As<TkxRecordId>(Shown) ? std::string("id") : FieldColumnName(Box.SourceFId);
  std::string From = S;
  if (Source && Source->ParentField > 0) {
    std::string Path = SqlObjectPath(Session, Source->Id, true);
    if (!Path.empty()) From = "(" + Path + ") " + S;
  }
  return "select " + S + ".id," + S + "." + D + " from " + From +
         " where id=" + std::to_string(RecordId);
}

std::string GetLookupText(TSession& Session, const TkxLookupComboBox& Box, int64_t RecordId,
                          bool KeepPath) {
  // The model's reader decides when a value is needed and calls back with the box and id to read,
  // so the query uses B and Id rather than the outer arguments.
  return GetLookupText(Session.GetFormMan(), Box, RecordId, KeepPath,
                       [&Session](const TkxLookupComboBox& B, int64_t Id) -> std::string {
                         const std::string Sql = SqlLookupValue(Session, B, Id);
                         if (Sql.empty()) return "";
                         std::unique_ptr<TkxDataSet> Q = Session.DBase().OpenDataSet(Sql);
                         // Checked before the second column is touched: no row means no text, not
                         // an error.
                         if (Q->IsEmpty() || Q->FieldCount() < 2) return "";
                         return Q->Fields(1).AsString();
                       });
}

} // namespace kx
