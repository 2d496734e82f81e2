/*
 * Connects the SQL port to this dialect: each translation runs on its own parser, and each new
 * query is handed to the caller to own.
 */
#include "sql/SqlServices.h"

#include "sql/KxSQLQuery.h"
#include "sql/SqlDialect.h"

namespace kx {

namespace {

class TSqlDialectServices final : public ISqlServices {
public:
  std::string TranslateSQL(const std::string& Sql, TSession& Session,
                           TSsRecordSet* RecordSet) override {
    TkxSQLParser Parser(Session, RecordSet);
    return Parser.Parse(Sql);
  }
  std::unique_ptr<TkxSQLQuery> NewSQLQuery(TSession& Session, TSsRecordSet* RecordSet,
                                           const std::string& Sql) override {
    return std::make_unique<TDialectSQLQuery>(Session, RecordSet, Sql);
  }
};

} // namespace

ISqlServices& SqlDialectServices() {
  // Built on the first call and shared by all later ones.
  static TSqlDialectServices Services;
  return Services;
}

} // namespace kx
