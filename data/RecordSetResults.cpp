// What a request leaves in a record set for its reply (a URL to go to, a
// message box, a printed document), the action runners it makes, the
// storage of picture and file fields, and the small answers of its ports.
#include "data/SessionRecordSets.h"

#include "base/Exceptions.h"
#include "data/KxDataSet.h"
#include "data/PrintPorts.h"
#include "data/ScriptPorts.h"
#include "model/FieldStorage.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxReports.h"
#include "model/KxShapes.h"

namespace kx {

void TSsRecordSet::SetGotoUrl(const std::string& Url, TGotoOption Option) {
  GotoUrl = Url;
  GotoOption = Option;
}

// There is room for one message: a second call before the reply replaces the first. MsgToJson
// later builds its JSON from these values.
void TSsRecordSet::ShowMessage(const std::string& Title, const std::string& Msg,
                               TMsgDlgType MsgType, TMsgDlgButtons Buttons) {
  // Starting from a fresh TMsgInfo keeps anything of an earlier message from showing through.
  MsgInfo = TMsgInfo();
  MsgInfo.Msg = Msg;
  MsgInfo.Title = Title;
  MsgInfo.MsgType = MsgType;
  MsgInfo.Buttons = Buttons;
  MsgInfo.Pending = true;
}

void TSsRecordSet::SetDocUrl(const std::string& Url) {
  DocUrl = Url;
}

bool TSsRecordSet::PrintToTemplate(const std::string& TemplateFile, const std::string& OutFile,
                                   std::string& Errors) {
  return PrintThroughServices(*this, TemplateFile, OutFile, Errors);
}

std::shared_ptr<IActionRunner> TSsRecordSet::NewActionRunner() {
  return MakeActionRunner(*this);
}

// --- picture and file storage ---

namespace {

// Being noreturn, it lets callers use the cast pointer after their check without another branch.
[[noreturn]] void NoStorage(const TkxField& Field) {
  throw EInvalidOperation("Field " + Field.FieldName + " holds no picture or file");
}

} // namespace

void TSsRecordSet::ClearFieldData(TkxField& Field) {
  if (dynamic_cast<TkxDBImage*>(&Field))
    ClearImage(Field);
  else if (dynamic_cast<TkxFile*>(&Field))
    ClearFile(Field);
  else
    NoStorage(Field);
}

std::string TSsRecordSet::LoadFieldFromFile(TkxField& Field, const std::string& FileName) {
  return LoadField(Field, FileName, {});
}

// A failed load comes back as text and an empty string means success; only a field of the wrong
// kind raises here. Both other loaders end up in this method: LoadFieldFromFile hands the text on,
// StoreUpload turns it into an exception.
std::string TSsRecordSet::LoadField(TkxField& Field, const std::string& FileName,
                                    const std::string& SourceName) {
  std::string Error;
  if (auto* Image = dynamic_cast<TkxDBImage*>(&Field)) {
    Error = LoadImageFromFile(FileName, *Image, *FDataSet, SourceName);
    // Pictures cached for the field would otherwise still show the old image. This runs whatever
    // text the load returned.
    DropCachedPictures(Field);
  } else if (auto* File = dynamic_cast<TkxFile*>(&Field)) {
    Error = LoadDBFileFromFile(FileName, *File, *FDataSet, SourceName);
  } else {
    NoStorage(Field);
  }
  return Error;
}

void TSsRecordSet::StoreUpload(TkxField& Field, const std::string& Path,
                               const std::string& SourceName) {
  std::string Error = LoadField(Field, Path, SourceName);
  if (!Error.empty()) throw Exception(Error);
}

void TSsRecordSet::SaveFieldToFile(TkxField& Field, const std::string& FileName) {
  if (auto* Image = dynamic_cast<TkxDBImage*>(&Field)) {
    SaveImageToFile(FileName, *Image, *FDataSet);
    return;
  }
  auto* File = dynamic_cast<TkxFile*>(&Field);
  // NoStorage throws, so File is not null below.
  if (!File) NoStorage(Field);
  std::string Error = SaveDBFileToFile(FileName, *File, *FDataSet);
  if (!Error.empty()) throw Exception(Error);
}

void TSsRecordSet::SaveFieldToStream(TkxField& Field, std::ostream& Stream) {
  if (auto* Image = dynamic_cast<TkxDBImage*>(&Field)) {
    SaveImageToStream(Stream, *Image, *FDataSet);
    return;
  }
  auto* File = dynamic_cast<TkxFile*>(&Field);
  if (!File) NoStorage(Field);
  std::string Error = SaveDBFileToStream(Stream, *File, *FDataSet);
  if (!Error.empty()) throw Exception(Error);
}

// --- ports ---

IFormRecordSet* TSsRecordSet::ParentRecordSet() {
  return FParent;
}

// The result is dereferenced unchecked: Index must lie between 0 and FForms->Count() - 1.
IFormRecordSet& TSsRecordSet::SubForm(int Index) {
  return *FForms->GetRecordSet(Index);
}

IQueryRecordSet& TSsRecordSet::Query(int Index) {
  return *FQueries->GetRecordSet(Index);
}

// A new record counts as being edited, so dsInsert answers true just as dsEdit does.
bool TSsRecordSet::IsEditing() {
  TDataSetState St = FDataSet->State();
  return St == dsEdit || St == dsInsert;
}

// A record set without report data, such as a form's, answers 0 here, an empty QueryName and false
// from IsSimpleMode.
int32_t TSsRecordSet::QueryId() {
  return FReportData ? FReportData->Id : 0;
}

std::string TSsRecordSet::QueryName() {
  return FReportData ? FReportData->Name : std::string();
}

bool TSsRecordSet::IsSimpleMode() {
  return FReportData && FReportData->IsSimpleMode();
}

// FieldName is written only when the caption is found; on false it keeps what the caller had in
// it.
bool TSsRecordSet::FindColumnByCaption(std::string_view Caption, std::string& FieldName) {
  const TRpGridColumn* C = FReportData ? FReportData->Grid.FindColumnByCaption(Caption) : nullptr;
  if (!C) return false;
  FieldName = C->FieldName;
  return true;
}

// The mark goes into the parent's ChangedQueries, the list ReopenQuery fills too. AddUnique keeps
// one entry however often a query is marked, and without a parent nothing happens.
void TSsRecordSet::MarkChanged() {
  if (FParent) FParent->ChangedQueries.AddUnique(this);
}

// The filter form holds its record set through a port type, so the cast goes back to the concrete
// class, which also serves the expression port. Null comes back when there is no form, no filter
// form, or no TSsRecordSet behind it, so callers must check.
IExprRecordSet* TSsRecordSet::CustomFilterRecordSet() {
  TkxForm* Kept = FForm ? FForm->CustomFilterForm() : nullptr;
  return Kept ? dynamic_cast<TSsRecordSet*>(Kept->RecordSet) : nullptr;
}

} // namespace kx
