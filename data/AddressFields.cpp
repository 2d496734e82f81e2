/*
 * Returns the request's addressing to its declared defaults, leaving the two presets alone.
 */
#include "data/AddressFields.h"

namespace kx {

void TAddressFields::ClearRequestParams() {
  FormId = 0;
  Page = 1;
  RecId = 0;
  TableId = 0;
  Row = 0;
  ComponentId = 0;
  ReportId = 0;
  FilterFormId = 0;
}

} // namespace kx
