// Fakes of the session, record set, dataset and action runner that the form
// model calls, recording every call so that tests can check what reached
// them and in which order.
#pragma once

#include "base/Utf8.h"
#include "model/KxForm.h"
#include "model/RecordSetPort.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kx::test {

// Moves are only noted: First doesn't set FBof and Next never reaches FEof. The position, the
// flags and the state stay as the test set them, so a loop that runs until Eof ends only if the
// test sets FEof, for example.
struct FakeDataSet : IDataSetPort {
  // Borrowed, and null means nothing is noted. The query and record set fakes point it at their
  // own log, so data set calls and owner calls appear in one sequence.
  std::vector<std::string>* Log = nullptr;
  std::map<std::string, Variant> Values, OldValues;
  int32_t FRecNo = 1, FRecordCount = 3;
  bool FBof = false, FEof = false, FActive = true, FModified = false, LocateResult = true;
  TDataSetState FState = dsBrowse;
  std::string LastLocateFields;
  Variant LastLocateValues;

  void Note(const std::string& S) {
    if (Log) Log->push_back(S);
  }
  void First() override { Note("First"); }
  void Prior() override { Note("Prior"); }
  void Next() override { Note("Next"); }
  void Last() override { Note("Last"); }
  void MoveBy(int32_t D) override { Note("MoveBy " + std::to_string(D)); }
  // Noted, unlike RecNo or Active, so a test can see whether the end was checked before or after a
  // move.
  bool Bof() override {
    Note("Bof");
    return FBof;
  }
  bool Eof() override {
    Note("Eof");
    return FEof;
  }
  int32_t RecNo() override { return FRecNo; }
  int32_t RecordCount() override { return FRecordCount; }
  // Searches nothing: it keeps the field names and values for the test and answers LocateResult.
  // The options are dropped.
  bool Locate(std::string_view F, const Variant& V, TLocateOptions) override {
    Note("Locate " + std::string(F));
    LastLocateFields = F;
    LastLocateValues = V;
    return LocateResult;
  }
  bool Active() override { return FActive; }
  TDataSetState State() override { return FState; }
  bool Modified() override { return FModified; }
  // Looking up an unknown column adds a default Variant under that name and returns it, so a
  // missing value raises no error. Names must match exactly, including case.
  Variant FieldValue(std::string_view C) override { return Values[std::string(C)]; }
  Variant OldFieldValue(std::string_view C) override { return OldValues[std::string(C)]; }
};

// The forms are borrowed and must outlive their use here. Lookups walk them in order, so with
// duplicate Ids or captions the first one wins, and no match gives null.
struct FakeSession : ISessionPort {
  std::vector<const TkxForm*> Forms;
  std::map<std::string, int32_t> Reports;
  std::map<std::string, std::string> AppImages; // name -> extension
  std::string Templates = "/tpl/", Cache = "/cache/s1/", Embedded = "/cache/m/eimg/",
              Images = "/cache/m/img/";

  const TkxForm* FindForm(int32_t Id) override {
    for (auto* F : Forms)
      if (F->Id == Id) return F;
    return nullptr;
  }
  const TkxForm* FindFormByCaption(std::string_view C) override {
    for (auto* F : Forms)
      if (F->FormCaption == C) return F;
    return nullptr;
  }
  // Id is written only when the report is found; on false the caller's value is untouched.
  bool FindReport(std::string_view Name, int32_t& Id) override {
    auto It = Reports.find(std::string(Name));
    if (It == Reports.end()) return false;
    Id = It->second;
    return true;
  }
  std::string TemplatesDir() override { return Templates; }
  // The "url:" prefix shows in the result which of the two forms the caller asked for:
  // "url:/cache/s1/" as an address, "/cache/s1/" as a file path.
  std::string CachePath(bool AsUrl) override { return AsUrl ? "url:" + Cache : Cache; }
  std::string EmbeddedImagesPath(bool AsUrl) override {
    return AsUrl ? "url:" + Embedded : Embedded;
  }
  std::string ImagesCachePath(bool AsUrl) override { return AsUrl ? "url:" + Images : Images; }
  bool FindAppImage(std::string_view Name, std::string& Ext) override {
    auto It = AppImages.find(std::string(Name));
    if (It == AppImages.end()) return false;
    Ext = It->second;
    return true;
  }
};

// Executes no action. Load keeps the XML, and Run writes it to the log and answers Null, so the
// log shows which actions ran and when.
struct FakeRunner : IActionRunner {
  std::vector<std::string>* Log = nullptr;
  bool WillResume = false;
  std::function<void()> DuringRun;
  std::string Loaded;
  void Load(std::string_view Xml) override { Loaded = Xml; }
  void Run(Variant& Result) override {
    if (Log) Log->push_back("Run " + Loaded);
    // Called after the Run line is logged, so whatever the hook causes is logged behind it. It
    // lets a test act while the action is still running.
    if (DuringRun) DuringRun();
    Result = Variant::Null();
  }
  bool Resuming() const override { return WillResume; }
};

struct FakeQuery : IQueryRecordSet {
  std::vector<std::string> Log;
  FakeDataSet DS;
  bool FNeedOpen = false, ScrollOn = true, Simple = false;
  int32_t Id = 0;
  std::string Name;
  std::map<std::string, std::string> Captions; // caption -> dataset column
  int MarkedCount = 0;

  // The data set logs into this object's own list, so a copied fake would still write to the list
  // of the one it was copied from.
  FakeQuery() { DS.Log = &Log; }
  IDataSetPort& DataSet() override { return DS; }
  bool NeedOpen() override { return FNeedOpen; }
  // Clears the flag as a real opening would, so a caller that checks NeedOpen first opens once.
  // Close doesn't set it again.
  void Open() override {
    Log.push_back("Open");
    FNeedOpen = false;
  }
  void Close() override { Log.push_back("Close"); }
  // Differs from the 7 that FakeRecordSet starts with, so a mixed-up source shows in the result.
  int64_t GetRecId() override { return 42; }
  void DisableScrollEvents() override { ScrollOn = false; }
  void EnableScrollEvents() override { ScrollOn = true; }
  bool ScrollEventsEnabled() override { return ScrollOn; }
  int32_t QueryId() override { return Id; }
  std::string QueryName() override { return Name; }
  bool IsSimpleMode() override { return Simple; }
  // Captions are compared through Utf8SameText and not as map keys, hence the walk. On false,
  // FieldName is left alone.
  bool FindColumnByCaption(std::string_view Caption, std::string& FieldName) override {
    for (auto& [C, F] : Captions)
      if (Utf8SameText(C, Caption)) {
        FieldName = F;
        return true;
      }
    return false;
  }
  void MarkChanged() override { ++MarkedCount; }
};

// Stands in for the record set behind a form. Calls that act are logged and change little else,
// while questions are answered from the public members, which start out permitting everything. A
// test sets those members first, runs the model, then reads the log.
struct FakeRecordSet : IFormRecordSet {
  std::vector<std::string> Log;
  TkxForm* FForm = nullptr;
  FakeSession* FSession = nullptr;
  FakeDataSet DS;
  FakeRecordSet* Parent = nullptr;
  std::vector<FakeRecordSet*> SubForms;
  std::vector<FakeQuery*> Queries;
  // The deleter does nothing because the pointer doesn't own the fake. It exists so that Handle
  // can give out weak pointers that stop locking once the fake is destroyed.
  std::shared_ptr<FakeRecordSet> Token{this, [](FakeRecordSet*) {}}; // expires with the fake
  bool FNeedOpen = false, ScrollOn = true, ChildrenDeletable = true, NotReferenced = true;
  TAccessStatus AppendStatus = asOk, FEditStatus = asOk, FDeleteStatus = asOk, DeleteResult = asOk;
  int64_t RecId = 7;
  std::string GotoUrl;
  TGotoOption GotoOption = gtoDefault;
  std::string MsgTitle, Msg, DocUrl;
  TMsgDlgType MsgType = mtCustom;
  TMsgDlgButtons MsgButtons;
  std::shared_ptr<IActionRunner> Kept;
  std::function<std::shared_ptr<FakeRunner>()> MakeRunner;
  std::map<std::string, Variant> FieldValues;

  // Attaches the fake to the form, which is how the model's calls arrive here. The form and the
  // session are borrowed and must outlive it; a second fake built for the same form replaces the
  // first.
  FakeRecordSet(TkxForm& F, FakeSession& S) : FForm(&F), FSession(&S) {
    DS.Log = &Log;
    F.RecordSet = this;
  }
  TkxForm& Form() override { return *FForm; }
  ISessionPort& Session() override { return *FSession; }
  IDataSetPort& DataSet() override { return DS; }
  std::weak_ptr<IFormRecordSet> Handle() override { return Token; }
  IFormRecordSet* ParentRecordSet() override { return Parent; }
  int SubFormCount() override { return int(SubForms.size()); }
  // An index out of range, negative ones included, throws std::out_of_range instead of reading
  // past the list.
  IFormRecordSet& SubForm(int I) override { return *SubForms.at(size_t(I)); }
  int QueryCount() override { return int(Queries.size()); }
  IQueryRecordSet& Query(int I) override { return *Queries.at(size_t(I)); }
  bool NeedOpen() override { return FNeedOpen; }
  // Logs the new value. Open also clears the flag but writes only its own line.
  void SetNeedOpen(bool V) override {
    Log.push_back(V ? "SetNeedOpen 1" : "SetNeedOpen 0");
    FNeedOpen = V;
  }
  void Open() override {
    Log.push_back("Open");
    FNeedOpen = false;
  }
  void Close() override { Log.push_back("Close"); }
  void OpenRecord(int64_t Id) override { Log.push_back("OpenRecord " + std::to_string(Id)); }
  void OpenRecords() override { Log.push_back("OpenRecords"); }
  void Append() override { Log.push_back("Append"); }
  void Insert() override { Log.push_back("Insert"); }
  void Edit() override { Log.push_back("Edit"); }
  // Answers DeleteResult without looking at FDeleteStatus, so a test can have a permitted deletion
  // fail.
  TAccessStatus Delete() override {
    Log.push_back("Delete");
    return DeleteResult;
  }
  void Post() override { Log.push_back("Post"); }
  void Cancel() override { Log.push_back("Cancel"); }
  bool Validate() override {
    Log.push_back("Validate");
    return true;
  }
  TAccessStatus CanAppend() override { return AppendStatus; }
  TAccessStatus EditStatus() override { return FEditStatus; }
  TAccessStatus DeleteStatus() override { return FDeleteStatus; }
  bool CanDeleteChildren() override { return ChildrenDeletable; }
  bool IsNotReferenced() override { return NotReferenced; }
  std::string WhoEdit(int64_t Id) override { return "user of " + std::to_string(Id); }
  int64_t GetRecId() override { return RecId; }
  Variant GetFieldValue(std::string_view Name) override { return FieldValues[std::string(Name)]; }
  // Only logged: the value doesn't reach FieldValues, so GetFieldValue goes on answering what the
  // test put there.
  void SetFieldValue(TkxField& F, const Variant& V) override {
    Log.push_back("SetFieldValue " + F.FieldName + "=" + V.AsString());
  }
  TField* GetField(TkxField&) override { return nullptr; }
  // Built from the field's name, so a field named Price answers "old Price" and shows which field
  // was asked.
  Variant GetOldValue(TkxField& F) override { return Variant("old " + F.FieldName); }
  void DisableScrollEvents() override { ScrollOn = false; }
  void EnableScrollEvents() override { ScrollOn = true; }
  bool ScrollEventsEnabled() override { return ScrollOn; }
  void SetGotoUrl(const std::string& Url, TGotoOption O) override {
    GotoUrl = Url;
    GotoOption = O;
  }
  // Keeps the last message only; an earlier one is overwritten.
  void ShowMessage(const std::string& T, const std::string& M, TMsgDlgType Ty,
                   TMsgDlgButtons B) override {
    MsgTitle = T;
    Msg = M;
    MsgType = Ty;
    MsgButtons = B;
  }
  void SetDocUrl(const std::string& Url) override { DocUrl = Url; }
  // Reports success and clears the error text, but writes no output file.
  bool PrintToTemplate(const std::string& T, const std::string& O, std::string& E) override {
    Log.push_back("Print " + T + " -> " + O);
    E = "";
    return true;
  }
  // MakeRunner lets a test supply a prepared runner, which must not be null since it is used at
  // once. Its Log is replaced either way, so runs are logged among the record set's own calls.
  std::shared_ptr<IActionRunner> NewActionRunner() override {
    auto R = MakeRunner ? MakeRunner() : std::make_shared<FakeRunner>();
    R->Log = &Log;
    return R;
  }
  // Returns the member itself, so the caller can store a runner in it or reset it, and the test
  // can look at Kept afterwards.
  std::shared_ptr<IActionRunner>& KeptActionRunner() override { return Kept; }
  void ClearFieldData(TkxField& F) override { Log.push_back("ClearFieldData " + F.FieldName); }
  std::string LoadFieldFromFile(TkxField& F, const std::string& N) override {
    Log.push_back("LoadFieldFromFile " + F.FieldName + " " + N);
    return LoadError;
  }
  std::string LoadError; // what LoadFieldFromFile answers
  void SaveFieldToFile(TkxField& F, const std::string& N) override {
    Log.push_back("SaveFieldToFile " + F.FieldName + " " + N);
  }
  // Nothing is written to the stream; only the request is logged.
  void SaveFieldToStream(TkxField& F, std::ostream&) override {
    Log.push_back("SaveFieldToStream " + F.FieldName);
  }
};

// Records every property change reported to it.
struct RecordingSink : IPropertyChangeSink {
  std::vector<std::pair<const TkxControl*, std::string>> Changes;
  // The name is copied because the view may point to text that doesn't last beyond the call.
  void PropertyChanged(TkxControl& Sender, std::string_view PropName) override {
    Changes.emplace_back(&Sender, std::string(PropName));
  }
  // Gives the names in the order reported, with repeats kept, so a change sent twice is visible.
  std::vector<std::string> Names() const {
    std::vector<std::string> R;
    for (auto& C : Changes)
      R.push_back(C.second);
    return R;
  }
};

} // namespace kx::test
