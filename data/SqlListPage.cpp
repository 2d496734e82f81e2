#include "data/SqlListPage.h"

#include "base/Exceptions.h"
#include "data/DBObjectNames.h"
#include "model/KxForm.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace kx {

namespace {

// The alias of the ids' derived table in the page statement.
constexpr const char* kPage = "kx_page";

// The item of a select list (AppendFieldColumns' text, items ending in ",")
// whose output name is Name: "x.Name" or "... as Name". The items hold no
// comma of their own: each is a column, an alias's column or a constant.
std::string ColumnNamed(std::string_view List, std::string_view Name) {
  while (!List.empty()) {
    const size_t Comma = List.find(',');
    const std::string_view Item = List.substr(0, Comma);
    List.remove_prefix(Comma == std::string_view::npos ? List.size() : Comma + 1);
    const size_t As = Item.rfind(" as ");
    const std::string_view Output = As != std::string_view::npos ? Item.substr(As + 4)
                                    : Item.find('.') != std::string_view::npos
                                        ? Item.substr(Item.find('.') + 1)
                                        : Item;
    if (Output == Name) return std::string(Item);
  }
  throw std::logic_error("the list's order names the column " + std::string(Name) +
                         " that its field does not select");
}

std::string Param(const char* Name) {
  return std::string(":") + Name;
}

} // namespace

TListQuery::TListQuery(ISqlRecordSet& RecordSet, const TkxSortColList* SortCols, bool RecordVersion)
    : FSession(RecordSet.SqlSession()), FForm(RecordSet.SqlForm()), FTable(FormTableName(FForm.Id)),
      FRecordVersion(RecordVersion) {
  FJoins = FTable;
  AppendRowJoins(FSession, FForm, FJoins, FAliases);
  FParts = RecordsConditions(RecordSet, true, true, FJoins, FAliases);
  FCountJoins = FJoins;
  FKeys = GridOrderKeys(FSession, FForm, SortCols);
  std::vector<std::string> Selected;
  std::string Order;
  for (const TOrderKey& Key : FKeys) {
    Order += Key.Column + (Key.Desc ? " desc," : ",");
    // A field sorted by twice is selected once: a derived table's columns
    // have names of their own.
    if (std::find(Selected.begin(), Selected.end(), Key.Column) != Selected.end()) continue;
    Selected.push_back(Key.Column);
    std::string Columns;
    AppendFieldColumns(FSession, FForm, *Key.Field, Columns, FJoins, FAliases);
    FKeyColumns += ',';
    FKeyColumns += ColumnNamed(Columns, Key.Column);
  }
  if (FKeys.empty()) {
    FKeyed = true;
  } else if (FKeys.size() == 1 && FKeyColumns == "," + FTable + "." + FKeys[0].Column) {
    FKeyed = true;
    FKeyColumn = FKeys[0].Column;
    FKeyDesc = FKeys[0].Desc;
  }
  FSignature = FJoins + WhereClause(FParts) + " order by " + Order + "id";
}

std::string TListQuery::CountSql() const {
  return "select count(" + FTable + ".id) from " + FCountJoins + WhereClause(FParts);
}

std::string TListQuery::AfterCondition(const TListWindow& W, bool ReadDesc) const {
  const std::string Id = FTable + ".id" + (W.Reverse ? "<" : ">") + Param(kListIdParam);
  if (FKeyColumn.empty()) return "(" + Id + ")";
  const std::string K = FTable + "." + FKeyColumn, V = Param(kListKeyParam);
  const bool Null = W.AfterKey.IsEmptyOrNull();
  if (!Null && !ReadDesc) return "(" + K + ">" + V + " or (" + K + "=" + V + " and " + Id + "))";
  if (!Null)
    return "(" + K + "<" + V + " or (" + K + "=" + V + " and " + Id + ") or " + K + " is null)";
  if (!ReadDesc) return "((" + K + " is null and " + Id + ") or " + K + " is not null)";
  return "(" + K + " is null and " + Id + ")";
}

std::string TListQuery::BoundedCondition(const TListWindow& W, bool ReadDesc) const {
  const std::string K = FTable + "." + FKeyColumn, V = Param(kListKeyParam);
  const std::string Id = FTable + ".id" + (W.Reverse ? "<" : ">") + Param(kListIdParam);
  const bool Null = W.After && W.AfterKey.IsEmptyOrNull();
  // After a Null read descending only Nulls are left: they sort as one.
  if (Null && ReadDesc) return AfterCondition(W, ReadDesc);
  // The window: the keys after the page's key (a Null sorts apart, and
  // would not move the window's last key).
  std::vector<std::string> Parts = FParts;
  if (W.After && !Null)
    Parts.push_back("(" + K + (ReadDesc ? "<" : ">") + V + ")");
  else if (W.After)
    Parts.push_back("(" + K + " is not null)");
  const int64_t Keys = W.Skip + W.Rows;
  CheckFirstSkip(Keys, 0);
  // The window's own names shadow the page's: it is a statement of its own.
  std::string Limit = std::string("(select ") + (ReadDesc ? "min" : "max") +
                      "(kx_b.kx_k) from (select first " + std::to_string(Keys) + " " + K +
                      " as kx_k from " + FJoins + WhereClause(Parts) + " order by " + K +
                      (ReadDesc ? " desc" : "") + ") kx_b)";
  const std::string Within = K + (ReadDesc ? ">=" : "<=");
  if (!W.After) return "(" + K + " is null or " + Within + Limit + ")";
  if (Null) return "((" + K + " is null and " + Id + ") or " + Within + Limit + ")";
  // No key past the one the page follows: its ties are all that is left.
  // The keys from the page's to the window's last, each a bound of its own
  // (which the engine reads as one range of the index), then the rows
  // after the page's among them; read descending, the Nulls come last.
  Limit = "coalesce(" + Limit + "," + V + ")";
  const std::string Range = K + (ReadDesc ? "<=" : ">=") + V + " and " + Within + Limit + " and (" +
                            K + (ReadDesc ? "<" : ">") + V + " or (" + K + "=" + V + " and " + Id +
                            "))";
  return ReadDesc ? "((" + Range + ") or " + K + " is null)" : "(" + Range + ")";
}

std::string TListQuery::PageSql(const TListWindow& W) const {
  CheckFirstSkip(W.Rows, W.Skip);
  if (W.After && !FKeyed) throw std::logic_error("a page after a key of a list not keyed");
  const std::string Id = FTable + ".id";
  std::vector<std::string> Parts = FParts;
  std::string Order;
  if (FKeyed) {
    const bool ReadDesc = FKeyDesc != W.Reverse;
    if (!FKeyColumn.empty()) Order = FTable + "." + FKeyColumn + (ReadDesc ? " desc," : ",");
    if (W.Indexed && !FKeyColumn.empty())
      Parts.push_back(BoundedCondition(W, ReadDesc));
    else if (W.After)
      Parts.push_back(AfterCondition(W, ReadDesc));
  } else {
    for (const TOrderKey& Key : FKeys)
      Order += Key.Column + (Key.Desc != W.Reverse ? " desc," : ",");
  }
  Order += Id + (W.Reverse ? " desc" : "");

  // The first rows along the primary key (the first page, the page after
  // the one shown): the engine reads the rows the page shows and stops, so
  // the page is one select. Ids first would give the statement, which a
  // session keeps prepared, a second stream of the table to hold.
  if (FKeyed && FKeyColumn.empty() && W.Skip == 0 && !W.Reverse) {
    std::string Joins = FJoins, Select;
    TAliasList Aliases = FAliases;
    AppendRecordColumns(FSession, FForm, FRecordVersion, Select, Joins, Aliases);
    Select.pop_back(); // the trailing ","
    return "select first " + std::to_string(W.Rows) + " skip 0 " + Select + " from " + Joins +
           WhereClause(Parts) + " order by " + Order;
  }
  const std::string Ids = "select first " + std::to_string(W.Rows) + " skip " +
                          std::to_string(W.Skip) + " " + Id + FKeyColumns + " from " + FJoins +
                          WhereClause(Parts) + " order by " + Order;

  // The page's columns, joined to its ids.
  TAliasList Aliases;
  std::string Joins =
      "(" + Ids + ") " + kPage + " inner join " + FTable + " on " + Id + "=" + kPage + ".id";
  std::string Select;
  AppendRecordColumns(FSession, FForm, FRecordVersion, Select, Joins, Aliases);
  Select.pop_back(); // the trailing ","
  std::string Shown;
  for (const TOrderKey& Key : FKeys)
    Shown += std::string(kPage) + "." + Key.Column + (Key.Desc ? " desc," : ",");
  return "select " + Select + " from " + Joins + " order by " + Shown + kPage + ".id";
}

} // namespace kx
