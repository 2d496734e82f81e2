/*
 * Keeps one process-wide services pointer, atomic so threads can set and read it without a mutex.
 */
#include "data/PrintPorts.h"

#include <atomic>

namespace kx {

namespace {
std::atomic<IPrintServices*> GPrintServices{nullptr};
}

void SetPrintServices(IPrintServices* Services) {
  GPrintServices.store(Services);
}

IPrintServices* PrintServices() {
  return GPrintServices.load();
}

bool PrintThroughServices(TSsRecordSet& RecordSet, const std::string& TemplateFile,
                          const std::string& OutFile, std::string& Errors) {
  // One load, so the null test and the call use the same pointer even if SetPrintServices runs
  // between.
  IPrintServices* S = GPrintServices.load();
  if (!S) {
    Errors = "Printing is not available in this version.";
    return false;
  }
  return S->PrintToTemplate(RecordSet, TemplateFile, OutFile, Errors);
}

} // namespace kx
