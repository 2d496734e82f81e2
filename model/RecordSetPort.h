// What the form model needs from the session and its record sets, declared
// here so that the model does not depend on the layers above it. The record
// set of a form copy, its query record sets and the session implement these;
// the model only calls them (a design form has no record set and its
// script-facing operations must not be called).
#pragma once

#include "db/DataSetTypes.h"

#include "base/SharedLists.h"
#include "base/Variant.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace kx {

class TField; // a dataset field; the dataset layer defines it
class TkxForm;
class TkxField;

// The access status of a record operation.
enum TAccessStatus : int32_t {
  asOk = 0,
  asCantAppend = 1,
  asCantEdit = 2,
  asCantDelete = 3,
  asModified = 4,
  asDeleted = 5,
  asLocked = 6,
  asHasRef = 7
};

// The dataset of a record set, positioned on its current row.
class IDataSetPort {
public:
  virtual void First() = 0;
  virtual void Prior() = 0;
  virtual void Next() = 0;
  virtual void Last() = 0;
  virtual void MoveBy(int32_t Distance) = 0;
  // To row RecordNo, whatever Integer a script passes (see TDataSet::MoveTo).
  void MoveTo(int32_t RecordNo) { MoveBy(ClampedMoveDistance(RecordNo, RecNo())); }
  virtual bool Bof() = 0;
  virtual bool Eof() = 0;
  virtual int32_t RecNo() = 0;
  virtual int32_t RecordCount() = 0;
  // KeyFields joined by ";"; KeyValues one value, or an array with one per field.
  virtual bool Locate(std::string_view KeyFields, const Variant& KeyValues,
                      TLocateOptions Options) = 0;
  virtual bool Active() = 0;
  virtual TDataSetState State() = 0;
  virtual bool Modified() = 0;
  // The value (and the value before editing) of a column of the current
  // row; an unknown column raises the dataset's error.
  virtual Variant FieldValue(std::string_view Column) = 0;
  virtual Variant OldFieldValue(std::string_view Column) = 0;

protected:
  ~IDataSetPort() = default;
};

// The action runner of the script layer, as a button click uses it.
class IActionRunner {
public:
  virtual ~IActionRunner() = default;
  virtual void Load(std::string_view ActionsXml) = 0;
  virtual void Run(Variant& Result) = 0;
  // True when the run stopped at a step that waits for the browser (a
  // message box or a redirect) and must be resumed later.
  virtual bool Resuming() const = 0;
};

// The session services a form copy reaches through its record set.
class ISessionPort {
public:
  // Design forms of the session's form manager (shared, read-only).
  virtual const TkxForm* FindForm(int32_t FormId) = 0;
  virtual const TkxForm* FindFormByCaption(std::string_view Caption) = 0; // UTF-8 case-insensitive
  // The report design of that name (UTF-8 case-insensitive): true and its id.
  virtual bool FindReport(std::string_view Name, int32_t& ReportId) = 0;
  // The session's print templates folder, ending in "/".
  virtual std::string TemplatesDir() = 0;
  // The session's cache folder, the design's embedded-images and images
  // folders (file paths or, AsUrl, URL paths), each ending in "/".
  virtual std::string CachePath(bool AsUrl) = 0;
  virtual std::string EmbeddedImagesPath(bool AsUrl) = 0;
  virtual std::string ImagesCachePath(bool AsUrl) = 0;
  // The application image of that exact name: true and its file extension.
  virtual bool FindAppImage(std::string_view Name, std::string& Ext) = 0;

protected:
  ~ISessionPort() = default;
};

class IQueryRecordSet;

// The session record set that owns a form copy.
class IFormRecordSet {
public:
  virtual TkxForm& Form() = 0;
  virtual ISessionPort& Session() = 0;
  virtual IDataSetPort& DataSet() = 0;
  // A handle that expires when this record set is freed; forms keep it for
  // references that may outlive the record set (CustomFilterForm).
  virtual std::weak_ptr<IFormRecordSet> Handle() = 0;

  // Related record sets: the parent of a sub-form (null for a main form),
  // the sub-form record sets and the query record sets of this form.
  virtual IFormRecordSet* ParentRecordSet() = 0;
  virtual int SubFormCount() = 0;
  virtual IFormRecordSet& SubForm(int Index) = 0;
  virtual int QueryCount() = 0;
  virtual IQueryRecordSet& Query(int Index) = 0;

  // Opening.
  virtual bool NeedOpen() = 0;
  virtual void SetNeedOpen(bool Value) = 0;
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual void OpenRecord(int64_t RecId) = 0;
  virtual void
  OpenRecords() = 0; // with the form's CustomFilter, CustomFilterForm, UseSelectCondition

  // Records.
  virtual void Append() = 0;
  virtual void Insert() = 0;
  virtual void Edit() = 0;
  virtual TAccessStatus Delete() = 0;
  virtual void Post() = 0;
  virtual void Cancel() = 0;
  virtual bool Validate() = 0;
  virtual TAccessStatus CanAppend() = 0;
  virtual TAccessStatus EditStatus() = 0;
  virtual TAccessStatus DeleteStatus() = 0;
  virtual bool CanDeleteChildren() = 0;
  virtual bool IsNotReferenced() = 0;
  virtual std::string WhoEdit(int64_t RecId) = 0;
  virtual int64_t GetRecId() = 0; // the "id" column of the current row

  // Field values; Name may be a path of field names joined by "|".
  virtual Variant GetFieldValue(std::string_view Name) = 0;
  virtual void SetFieldValue(TkxField& Field, const Variant& Value) = 0;
  virtual TField* GetField(TkxField& Field) = 0;
  virtual Variant GetOldValue(TkxField& Field) = 0;

  // Scroll events are counted: Disable raises the counter, Enable lowers it.
  virtual void DisableScrollEvents() = 0;
  virtual void EnableScrollEvents() = 0;
  virtual bool ScrollEventsEnabled() = 0;

  // What the next reply does: go to a URL, show a message box (pending, not
  // meant for an action runner), offer a document.
  virtual void SetGotoUrl(const std::string& Url, TGotoOption Option) = 0;
  virtual void ShowMessage(const std::string& Title, const std::string& Msg, TMsgDlgType MsgType,
                           TMsgDlgButtons Buttons) = 0;
  virtual void SetDocUrl(const std::string& Url) = 0;
  // Prints the current data into OutFile from TemplateFile; problems go to
  // Errors. True when the document was written.
  virtual bool PrintToTemplate(const std::string& TemplateFile, const std::string& OutFile,
                               std::string& Errors) = 0;

  // Action lists. The kept runner is the one a suspended run left; holders
  // of a running runner keep their own reference, so dropping the kept one
  // never frees a runner that is still running.
  virtual std::shared_ptr<IActionRunner> NewActionRunner() = 0; // bound to this record set
  virtual std::shared_ptr<IActionRunner>& KeptActionRunner() = 0;

  // Image and file fields of the current record (the storage routines).
  // Load returns an error text, empty on success.
  virtual void ClearFieldData(TkxField& Field) = 0;
  virtual std::string LoadFieldFromFile(TkxField& Field, const std::string& FileName) = 0;
  virtual void SaveFieldToFile(TkxField& Field, const std::string& FileName) = 0;
  virtual void SaveFieldToStream(TkxField& Field, std::ostream& Stream) = 0;

protected:
  ~IFormRecordSet() = default;
};

// The record set of a query grid on a form copy.
class IQueryRecordSet {
public:
  virtual IDataSetPort& DataSet() = 0;
  virtual bool NeedOpen() = 0;
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual int64_t GetRecId() = 0;
  virtual void DisableScrollEvents() = 0;
  virtual void EnableScrollEvents() = 0;
  virtual bool ScrollEventsEnabled() = 0;
  // The query design: id, name, simple mode, and the dataset column of the
  // grid column whose caption equals Caption (UTF-8 case-insensitive).
  virtual int32_t QueryId() = 0;
  virtual std::string QueryName() = 0;
  virtual bool IsSimpleMode() = 0;
  virtual bool FindColumnByCaption(std::string_view Caption, std::string& FieldName) = 0;
  // Adds this record set, once, to its parent record set's changed queries.
  virtual void MarkChanged() = 0;

protected:
  ~IQueryRecordSet() = default;
};

} // namespace kx
