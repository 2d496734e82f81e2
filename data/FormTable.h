// The table of a form as the database has it: its name, whether it has the
// parent column of a sub-form, and the columns of its field components in the
// form's field order, each with the suffix columns of its kind. Statement
// building and database creation both read the form through this, so they
// agree on the columns. (Kept free of the model's headers: they and the
// dataset headers cannot meet in one source file yet.)
#pragma once

#include "data/DBObjectNames.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

class TkxForm;

enum class TFormColumnKind {
  Plain, // one column "f" + id
  Image, // "f" + id, + "src", + "dest", + "thumb"
  File,  // "f" + id, + "src", + "dest", + "d"
};

struct TFormColumn {
  int32_t ComponentId = 0;
  std::string ClassName; // the component's class ("TkxEdit", ...)
  TFormColumnKind Kind = TFormColumnKind::Plain;
  int32_t FieldSize = 0; // declared text length, 0 when the class has none
  std::string Name() const { return FieldColumnName(ComponentId); }
  // The suffix columns of the kind, in statement order.
  const std::vector<const char*>& Suffixes() const;
};

struct TFormTable {
  int32_t FormId = 0;
  int32_t PId = 0; // > 0: a sub-form, its rows carry "pid"
  std::vector<TFormColumn> Columns;
  std::string Name() const { return FormTableName(FormId); }
};

// The form's field components that have columns (object fields and record
// ids have none), in TkxForm::GetFields order.
TFormTable GetFormTable(const TkxForm& Form);

} // namespace kx
