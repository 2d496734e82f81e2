#include "script/ScriptServices.h"

#include "base/TextHelpers.h"
#include "data/ScriptPorts.h"
#include "script/KxActions.h"
#include "script/ScriptErrors.h"
#include "script/ScriptModules.h"
#include "script/ScriptRunners.h"

#include <mutex>

namespace kx {

namespace {

class TScriptServices final : public IScriptServices {
public:
  explicit TScriptServices(const TScriptOptions& Options) : FOptions(Options) {}
  std::unique_ptr<TScriptManager> NewScriptManager(TMetaData& MetaData) override {
    return std::make_unique<TPascalScriptManager>(&MetaData, FOptions);
  }
  std::unique_ptr<TRunScript> NewRunScript(TSession& Session) override {
    return std::make_unique<TPascalRunScript>(Session, FOptions);
  }
  std::unique_ptr<TExtRunManager> NewExtRunManager(TSession&) override {
    return std::make_unique<TPascalExtRunManager>(FOptions);
  }
  std::unique_ptr<TActionRunner> NewActionRunner(TSsRecordSet& RecordSet) override {
    return std::make_unique<TActionListRunner>(RecordSet);
  }

private:
  const TScriptOptions FOptions;
};

// Every services object installed stays: another thread may be making a
// design or session with an earlier one right now.
std::mutex ServicesLock;
std::vector<std::unique_ptr<TScriptServices>> Installed;

} // namespace

void InstallScriptServices(const TScriptOptions& Options) {
  TScriptServices* S = nullptr;
  {
    std::lock_guard L(ServicesLock);
    Installed.push_back(std::make_unique<TScriptServices>(Options));
    S = Installed.back().get();
  }
  SetScriptServices(S);
  SetScriptErrorTextHook([](const std::exception& E) -> std::optional<std::string> {
    if (auto* R = dynamic_cast<const EScriptRunError*>(&E)) return GetScriptErrorText(*R);
    // An exception object a script raised, or a host member raised in it.
    return GetLastScriptErrorText(E);
  });
}

void UninstallScriptServices() {
  SetScriptServices(nullptr);
  SetScriptErrorTextHook(nullptr);
}

} // namespace kx
