// What the filter tests share: a session logged in to a fresh "filters"
// database (a region tree with a deep branch of ten-digit ids, suppliers,
// items with a field of every class, and notes as their sub-form), the
// in-memory record a filter's values are read from, and helpers that parse
// a filter over a form and run the statement it gives.
#pragma once

#include "base/Variant.h"
#include "data/MetaData.h"
#include "data/Session.h"
#include "data/SqlSelect.h"
#include "data/TestDatabase.h"
#include "expr/ExprMemRecordSet.h"
#include "model/KxForm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx::test {

class TFilterDatabase {
public:
  TFilterDatabase();

  TScratchAppDir App{"filters-"};
  std::string Path = BuildTestDatabase("filters"); // loads the client the engine uses
  TMetaManager Cache;                              // outlives the session's design reference
  TSession Session;

  const TkxForm& Form(int32_t Id);
  // The ids the select gives, in its order.
  std::vector<int64_t> Ids(const std::string& Sql);
};

// The record whose fields a filter value may name: an in-memory record set
// whose form has an edit "Probe" (column f9001) and a number "Limit" (f9002).
class TValueRecord {
public:
  TValueRecord();
  ~TValueRecord();
  void SetProbe(const Variant& V) { RS.Data.Set("f9001", V); }
  void SetLimit(const Variant& V) { RS.Data.Set("f9002", V); }

  TExprMemSession Session;
  std::unique_ptr<TkxForm> Form;
  TExprMemRecordSet RS;
};

// A filter parsed over a design form: its condition and the joins text
// (starting as the form's table) with the joins the condition needs.
struct TParsedFilter {
  std::string Where;
  std::string Joins;
  TAliasList Aliases;
};
TParsedFilter ParseOver(TSession& Session, int32_t FormId, TValueRecord& Values,
                        const std::string& Filter);
// "select t<id>.id from <joins> [where <where>] order by 1".
std::string IdsSelect(int32_t FormId, const std::string& Joins, const std::string& Where);

// The path select of the regions tree, as joins name it.
std::string RegionsPath();
// Text with "{regions}" made RegionsPath() and every "{branch:N}" the
// quoted branch ids of region N (GetTreeBranchIds, in the tree's order).
std::string ExpandFilterText(TSession& Session, std::string Text);

// The record set side of a form select: a private copy of the form.
struct TFormCopy : ISqlRecordSet {
  TFormCopy(TSession& S, int32_t FormId) : Session(S), Form(S.MetaData()->CreateForm(FormId)) {}
  TkxForm& SqlForm() override { return *Form; }
  TSession& SqlSession() override { return Session; }
  IExprRecordSet* CustomFilterRecordSet() override { return CustomFilterValues; }

  TSession& Session;
  std::unique_ptr<TkxForm> Form;
  IExprRecordSet* CustomFilterValues = nullptr; // where a script's filter reads its values
};

// A test suite with one filters database for all its tests.
template <class Base = ::testing::Test>
class TFilterSuite : public Base {
public:
  static void SetUpTestSuite() { Db = std::make_unique<TFilterDatabase>(); }
  static void TearDownTestSuite() { Db.reset(); }
  static std::unique_ptr<TFilterDatabase> Db;
};
template <class Base>
std::unique_ptr<TFilterDatabase> TFilterSuite<Base>::Db;

} // namespace kx::test
