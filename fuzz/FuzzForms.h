// Building in-memory form designs for the fuzz targets and the tests that
// need no database.
#pragma once

#include "model/KxForm.h"

#include <cstdint>

namespace kx::fuzz {

// A new component of class T on form F with the id and field name given.
template <class T>
T* AddField(TkxForm& F, int32_t Id, const char* FieldName) {
  T* C = F.CreateComponent<T>();
  C->SetParent(&F);
  C->Id = Id;
  C->FieldName = FieldName;
  return C;
}

} // namespace kx::fuzz
