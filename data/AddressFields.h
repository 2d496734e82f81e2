// The addressing fields of a request: which form, record, sub-form row,
// component, report, page and filter a command works on. They are part of
// the session (TSession holds them between requests); the URL grammar of the
// server fills them from the query.
#pragma once

#include <cstdint>

namespace kx {

struct TAddressFields {
  int32_t FormId = 0;
  int32_t Page = 1;
  int32_t RecId = 0;
  int32_t TableId = 0;
  int32_t Row = 0;
  int32_t ComponentId = 0;
  int32_t ReportId = 0;
  int32_t FilterFormId = 0;
  // Not reset per request: print and filter presets keep the last choice.
  int32_t TemplateIndex = 0;
  int32_t FilterPreset = 0;

  // FormId, RecId, TableId, Row, ComponentId, ReportId, FilterFormId := 0;
  // Page := 1 (TemplateIndex and FilterPreset keep their values).
  void ClearRequestParams();
  // The sub-form when one is addressed, else the form; likewise the record.
  int32_t GetCurrentFormId() const { return TableId != 0 ? TableId : FormId; }
  int32_t GetCurrentRecId() const { return TableId != 0 ? Row : RecId; }
};

} // namespace kx
