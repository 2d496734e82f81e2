// What record sets use of template printing. The printing engine lives in a
// layer above this one (render/), which hands its implementation to
// SetPrintServices at start-up; without one a print writes nothing and says
// so in its errors.
#pragma once

#include <string>

namespace kx {

class TSsRecordSet;

class IPrintServices {
public:
  // Fills TemplateFile from the record set into OutFile; the errors met go
  // to Errors. True when a document was written.
  virtual bool PrintToTemplate(TSsRecordSet& RecordSet, const std::string& TemplateFile,
                               const std::string& OutFile, std::string& Errors) = 0;

protected:
  ~IPrintServices() = default;
};

// Set once at start-up (not owned; it must outlive every session).
void SetPrintServices(IPrintServices* Services);
IPrintServices* PrintServices();

// Through the services; without them nothing is written and Errors says so.
bool PrintThroughServices(TSsRecordSet& RecordSet, const std::string& TemplateFile,
                          const std::string& OutFile, std::string& Errors);

} // namespace kx
