// What the sessions and the report builder use of the builder's SQL dialect:
// translating dialect text to Firebird SQL and the scripts' query object
// TkxSQLQuery. The dialect lives in a layer above this one, which hands its
// implementation to SetSqlServices at start-up; without one every use raises
// ESqlServicesMissing, so nothing silently runs untranslated text.
#pragma once

#include "base/Exceptions.h"

#include <memory>
#include <string>

namespace kx {

class TDataSet;
class TSession;
class TSsRecordSet;

KX_DECLARE_EXCEPTION(ESqlServicesMissing, Exception);

// The query object of the dialect, owned by whoever made it.
class TkxSQLQuery {
public:
  TkxSQLQuery() = default;
  TkxSQLQuery(const TkxSQLQuery&) = delete;
  TkxSQLQuery& operator=(const TkxSQLQuery&) = delete;
  virtual ~TkxSQLQuery() = default;

  // Opens the query, clears the Required and ReadOnly flags of every field
  // and remembers the field "id"; raises on any SQL or database error.
  virtual void Open() = 0;
  // The rows it reads (and writes through its generated statements).
  virtual TDataSet& DataSet() = 0;
};

class ISqlServices {
public:
  // The Firebird SQL of a dialect text whose field references refer to the
  // record set's form (none: no form); errors of the translation propagate.
  virtual std::string TranslateSQL(const std::string& Sql, TSession& Session,
                                   TSsRecordSet* RecordSet) = 0;
  // A new query object for the session, the record set (may be null) and the
  // dialect text: translated and prepared, not opened.
  virtual std::unique_ptr<TkxSQLQuery> NewSQLQuery(TSession& Session, TSsRecordSet* RecordSet,
                                                   const std::string& Sql) = 0;

protected:
  ~ISqlServices() = default;
};

// Set once at start-up (not owned; it must outlive every session).
void SetSqlServices(ISqlServices* Services);
ISqlServices* SqlServices();

// Through the services; ESqlServicesMissing when none are set.
std::string TranslateSQL(const std::string& Sql, TSession& Session, TSsRecordSet* RecordSet);
std::unique_ptr<TkxSQLQuery> NewSQLQuery(TSession& Session, TSsRecordSet* RecordSet,
                                         const std::string& Sql);

} // namespace kx
