/*
 * Sets up the database and value record the filter tests use and turns filter text into SQL they
 * can run. ParseOver gives a condition and a joins text, IdsSelect puts the two into one statement
 * and TFilterDatabase::Ids runs it. ExpandFilterText fills the markers in expected texts through
 * the same session, so it needs the connection and design the constructor prepares.
 */
#include "FilterDatabase.h"

#include "base/SqlLiterals.h"
#include "base/Utf8.h"
#include "data/DBEngine.h"
#include "data/DBObjectNames.h"
#include "data/KxDataSet.h"
#include "data/SqlFilters.h"
#include "data/SqlLookups.h"
#include "model/FormManager.h"
#include "model/KxFields.h"
#include "model/KxForm.h"

#include <regex>

namespace kx::test {

TFilterDatabase::TFilterDatabase() {
  Session.DBase().SetDatabase(Path);
  Session.DBase().Connect();
  TMetaDataRef Design = Cache.Acquire(Path, 1, "Filters");
  Design->LoadUsers(Session.DBase());
  Design->LoadForms(Session.DBase());
  Session.SetMetaData(std::move(Design));
}

const TkxForm& TFilterDatabase::Form(int32_t Id) {
  return *Session.GetFormMan().FindForm(Id);
}

// Reads the first column only and keeps repeats, so a join that doubles a row shows up.
std::vector<int64_t> TFilterDatabase::Ids(const std::string& Sql) {
  std::vector<int64_t> R;
  auto D = Session.DBase().OpenDataSet(Sql);
  for (D->First(); !D->Eof(); D->Next())
    R.push_back(D->Fields(0).AsInteger());
  return R;
}

TValueRecord::TValueRecord() : Form(std::make_unique<TkxForm>()), RS(Session) {
  Form->Id = 9000;
  auto* Probe = Form->CreateComponent<TkxEdit>();
  Probe->SetParent(Form.get());
  Probe->Id = 9001;
  Probe->FieldName = "Probe";
  auto* Limit = Form->CreateComponent<TkxCalcEdit>();
  Limit->SetParent(Form.get());
  Limit->Id = 9002;
  Limit->FieldName = "Limit";
  // A bare pointer: Form is declared before RS, so it is destroyed after it.
  RS.FormCopy = Form.get();
  SetProbe(Variant::Null());
  SetLimit(Variant::Null());
}

TValueRecord::~TValueRecord() = default;

TParsedFilter ParseOver(TSession& Session, int32_t FormId, TValueRecord& Values,
                        const std::string& Filter) {
  TParsedFilter P;
  // The parse appends its joins to this text, so the table has to be there first.
  P.Joins = FormTableName(FormId);
  P.Where = ParseFormFilter(Session, *Session.GetFormMan().FindForm(FormId), &Values.RS, Filter,
                            P.Joins, P.Aliases);
  return P;
}

std::string IdsSelect(int32_t FormId, const std::string& Joins, const std::string& Where) {
  std::string Sql = "select " + FormTableName(FormId) + ".id from " + Joins;
  if (!Where.empty()) Sql += " where " + Where;
  return Sql + " order by 1";
}

// Starts at regions with no parent and goes down: France becomes World\Europe\France.
std::string RegionsPath() {
  return "with recursive pathes as (select id, CAST(LEFT(f101,251) as VARCHAR(251)) as f101 from "
         "t1 where f102 is null union all select t.id,LEFT(p.f101 || '\\' || t.f101,251) from t1 "
         "t join pathes p on t.f102=p.id) select p.id,p.f101,t1.f102 from pathes p inner join t1 "
         "on p.id=t1.id";
}

std::string ExpandFilterText(TSession& Session, std::string Text) {
  static const std::regex Branch(R"(\{branch:(\d+)\})");
  std::smatch M;
  // M points into Text, so the match is read before replace changes it.
  while (std::regex_search(Text, M, Branch))
    Text.replace(size_t(M.position()), size_t(M.length()),
                 SqlTextLiteral(GetTreeBranchIds(Session, 1, M[1].str())));
  return StringReplaceAll(Text, "{regions}", RegionsPath());
}

} // namespace kx::test
