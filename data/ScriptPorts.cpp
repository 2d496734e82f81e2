/*
 * Keeps a design's script modules and chooses between the inert script classes and those of an
 * installed IScriptServices. The choice rests on one process-wide pointer that the Make functions
 * read when called, so SetScriptServices affects objects made later and not existing ones.
 * RunActions joins the parts for an action list: it makes a runner, loads it and runs it.
 */
#include "data/ScriptPorts.h"

#include "base/Exceptions.h"
#include "base/Logger.h"
#include "base/StringList.h"
#include "base/SysUtils.h"
#include "base/Utf8.h"
#include "base/Variant.h"
#include "data/SessionRecordSets.h"
#include "model/KxForm.h"

#include <atomic>

namespace kx {

namespace {
// Atomic, so one thread may read while another stores. This covers the pointer itself, not the
// lifetime of the object behind it.
std::atomic<IScriptServices*> GScriptServices{nullptr};
} // namespace

TScriptManager::TScriptManager(TMetaData* Owner) : FMetaData(Owner) {}

TScriptManager::~TScriptManager() = default;

std::unique_ptr<TScriptData> TScriptManager::NewScript() {
  return std::make_unique<TScriptData>();
}

TScriptData* TScriptManager::AddScript(int32_t FmId, std::string_view Name,
                                       std::string_view Source) {
  // NewScript is virtual, so a derived manager can store its own record type while the common
  // fields are still filled here.
  auto S = NewScript();
  S->FmId = FmId;
  S->Name = std::string(Name);
  S->Source = std::string(Source);
  FScripts.push_back(std::move(S));
  // The pointer survives later additions, since a growing vector moves the owning pointers and not
  // the modules.
  return FScripts.back().get();
}

TScriptData* TScriptManager::GetScripts(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError("Script module index out of range: " + std::to_string(Index));
  return FScripts[size_t(Index)].get();
}

TScriptData* TScriptManager::FindScriptByName(std::string_view Name) const {
  // Without this test an empty name would match a module that has no name.
  if (Name.empty()) return nullptr;
  for (const auto& S : FScripts)
    if (Utf8CompareText(S->Name, Name) == 0) return S.get();
  return nullptr;
}

TScriptData* TScriptManager::FindScriptByFmId(int32_t FormId) const {
  // FmId defaults to 0, so a FormId of 0 finds the first module that belongs to no form.
  for (const auto& S : FScripts)
    if (S->FmId == FormId) return S.get();
  return nullptr;
}

void TScriptManager::GetMessages(TStringList& List, bool /*OnlyErrors*/) const {
  List.Clear();
}

int TScriptManager::IndexOfName(std::string_view /*Name*/) const {
  return -1;
}

const TExprExtFunc& TScriptManager::ExtFunc(int Index) const {
  throw EListError("Extension function index out of range: " + std::to_string(Index));
}

TExtCallStatus TExtRunManager::CallExtFunc(int /*Index*/, TkxForm* /*Self*/,
                                           std::span<const Variant> /*Args*/, Variant& Result) {
  // Cleared so that the caller does not read a value left from an earlier call.
  Result = Variant::Null();
  return TExtCallStatus::NoExecutor;
}

void TScriptManager::Clear() {
  // Frees the modules, so pointers obtained from AddScript, GetScripts or the Find methods must
  // not be used afterwards.
  FScripts.clear();
}

void SetScriptServices(IScriptServices* Services) {
  GScriptServices.store(Services);
}

IScriptServices* ScriptServices() {
  return GScriptServices.load();
}

std::unique_ptr<TScriptManager> MakeScriptManager(TMetaData& MetaData) {
  // The pointer is read once into S, so the test and the call use the same services even if they
  // are replaced in between.
  if (IScriptServices* S = ScriptServices()) return S->NewScriptManager(MetaData);
  return std::make_unique<TScriptManager>(&MetaData);
}

std::unique_ptr<TRunScript> MakeRunScript(TSession& Session) {
  if (IScriptServices* S = ScriptServices()) return S->NewRunScript(Session);
  return std::make_unique<TRunScript>(Session);
}

std::unique_ptr<TExtRunManager> MakeExtRunManager(TSession& Session) {
  std::unique_ptr<TExtRunManager> M;
  if (IScriptServices* S = ScriptServices())
    M = S->NewExtRunManager(Session);
  else
    M = std::make_unique<TExtRunManager>();
  // Set here for both kinds of manager, because the base one is constructed without a session.
  M->Session = &Session;
  return M;
}

std::unique_ptr<TActionRunner> MakeActionRunner(TSsRecordSet& RecordSet) {
  // Services may decline by returning null; control then falls through to the base runner.
  if (IScriptServices* S = ScriptServices())
    if (std::unique_ptr<TActionRunner> R = S->NewActionRunner(RecordSet)) return R;
  return std::make_unique<TActionRunner>(RecordSet);
}

namespace {

// Whether a stored list holds an action at all ("<action" as a whole tag
// name, not "<actions"): a list without one has nothing left undone.
bool HoldsAnAction(std::string_view Xml) {
  constexpr std::string_view Tag = "<action";
  // In "<actions><action/>" the hit at 0 is followed by "s" and rejected; the search goes on from
  // 1, and the hit at 9 is followed by "/" and accepted.
  for (size_t At = Xml.find(Tag); At != std::string_view::npos; At = Xml.find(Tag, At + 1)) {
    const size_t After = At + Tag.size();
    if (After >= Xml.size()) return false;
    const char C = Xml[After];
    if (C == '>' || C == '/' || C == ' ' || C == '\t' || C == '\r' || C == '\n') return true;
  }
  return false;
}

} // namespace

void TActionRunner::Run(Variant& Result) {
  Result = Variant::Null();
  if (!HoldsAnAction(FActionsXml)) return;
  const TkxForm* Fm = FRecordSet->GetForm();
  std::string Where = Fm ? "Form " + std::to_string(Fm->Id) + " (" + Fm->FormCaption + ")"
                         : std::string("A record set without a form");
  // A list that does not run must not pass for one that ran: its caller
  // shows the error (the form's messages, the login's run-time error).
  const std::string Text = Where + ": action list not run: the script services are not installed";
  // Logged before the raise, so the record remains even if a caller swallows the exception.
  WriteLog(Text);
  throw EInvalidOperation(Text);
}

void RunActions(Variant& Result, std::string_view ActionsXml, TSsRecordSet& RecordSet) {
  Result = Variant::Null();
  if (ActionsXml.empty()) return;
  std::unique_ptr<TActionRunner> Runner = MakeActionRunner(RecordSet);
  // Load has to come before Run, which works on the list stored by it.
  Runner->Load(ActionsXml);
  Runner->Run(Result);
}

} // namespace kx
