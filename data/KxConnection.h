// TkxConnection: the Firebird connection all server database work goes
// through. Besides attaching it builds the insert and update statements of
// form tables from the form design, so a saved record writes exactly the
// columns of its form: every field column on insert, only the changed ones
// on update (unchanged pictures and files are not sent again). It reads no
// index definitions: the key column of form tables is always "id".
#pragma once

#include "db/Connection.h"

#include <memory>
#include <string>

namespace kx {

class TDataSet;
class TFbClient;
struct TFormTable;

class TkxConnection : public TFbConnection {
public:
  explicit TkxConnection(std::shared_ptr<TFbClient> Client);

  // "insert into t<id> (id[,pid],f..) values (:id[,:pid],:f..)": the key,
  // the parent key of a sub-form, then each field component of the form in
  // field order with its picture or file suffix columns; object fields and
  // record ids have no column (GetFormTable).
  static std::string BuildInsertSQL(const TFormTable& Table);
  // "update t<id> set id=:id[,f..=:f..] where id=:id": the columns of the
  // fields whose value in Row's current row differs from its old value (for
  // pictures and files: whose change counter column "f<id>c" differs).
  static std::string BuildUpdateSQL(const TFormTable& Table, const TDataSet& Row);
};

} // namespace kx
