#include "data/SqlPorts.h"

#include <atomic>

namespace kx {

namespace {

std::atomic<ISqlServices*> GSqlServices{nullptr};

ISqlServices& Services(const char* What) {
  ISqlServices* S = GSqlServices.load();
  if (!S)
    throw ESqlServicesMissing(std::string(What) +
                              ": the SQL dialect of the builder is not available.");
  return *S;
}

} // namespace

void SetSqlServices(ISqlServices* Services) {
  GSqlServices.store(Services);
}

ISqlServices* SqlServices() {
  return GSqlServices.load();
}

std::string TranslateSQL(const std::string& Sql, TSession& Session, TSsRecordSet* RecordSet) {
  return Services("TranslateSQL").TranslateSQL(Sql, Session, RecordSet);
}

std::unique_ptr<TkxSQLQuery> NewSQLQuery(TSession& Session, TSsRecordSet* RecordSet,
                                         const std::string& Sql) {
  return Services("SQLSelect").NewSQLQuery(Session, RecordSet, Sql);
}

} // namespace kx
