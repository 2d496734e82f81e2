// The server-side record set (TSsRecordSet): the state of one opened form or
// query in one session. A form record set holds the session's private copy
// of the form design with its expressions parsed, a dataset over the form's
// table, one child per sub-form grid and per query grid, the state flags,
// the access status of the current record, the lists of what changed during
// the current request (the page update is built from them), a pending
// message box or redirect and the form's script runner. A query record set
// holds a private copy of a query design and its dataset. Record sets form a
// tree: a main form owns its sub-form and query record sets, a sub-form its
// query record sets.
//
// One class serves every port the lower layers declare: the form model's
// (IFormRecordSet, IQueryRecordSet, IPropertyChangeSink), the expression
// language's (IExprRecordSet), the dataset's (IDataSetRecordSet) and the SQL
// builder's (ISqlRecordSet).
//
// Short-lived record sets (a list page, a looked-up record) bind the shared
// design form instead of a copy: they only read it, parse colouring rules
// into their own list and hook nothing to it, since other sessions read it
// at the same time.
//
// Used only by the request thread that holds the session's lock.
#pragma once

#include "base/Exceptions.h"
#include "base/SharedLists.h"
#include "data/DataMessages.h"
#include "data/KxDataSet.h"
#include "data/RecordSetPorts.h"
#include "data/Session.h"
#include "data/SqlSelect.h"
#include "expr/ExprColoring.h"
#include "expr/ExprEval.h"
#include "model/KxComponent.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TListQuery;
class TkxCustomComboBox;
class TkxGrid;
class TkxLookupComboBox;
class TkxQueryGrid;
class TkxSortColList;
class TReportData;
class TRunScript;
class TSsRecordSet;
struct TListWindow;

// State flags (bit values; several handlers test for an empty set: no
// insert, duplication, mass calculation or position keeping under way).
enum TSsRecordSetState : uint32_t {
  rstInsert = 1,       // a new record is being initialised
  rstPost = 2,         // never set; completes the set
  rstPrint = 4,        // never set; completes the set
  rstKeepPos = 8,      // a reopened query keeps its row
  rstRecalculate = 16, // a mass calculation runs; form events are silenced
  rstDuplicate = 32    // a record is being duplicated; form events are silenced
};
using TSsRecordSetStates = uint32_t;

// A save or delete of a main record that still met another transaction's
// lock on its rows after every retry. Its message is the user's
// (rssavecollision, rsdeletecollision); the database's error went to the
// log with the record.
KX_DECLARE_EXCEPTION(EWriteCollision, Exception);

// A list of record sets that owns and frees them.
class TSsRecordSets {
public:
  TSsRecordSets() = default;
  TSsRecordSets(const TSsRecordSets&) = delete;
  TSsRecordSets& operator=(const TSsRecordSets&) = delete;
  ~TSsRecordSets() { Clear(); }

  int Count() const { return int(FItems.size()); }
  TSsRecordSet* GetRecordSet(int Index) const; // EListError outside the list
  TSsRecordSet* Items(int Index) const { return GetRecordSet(Index); }
  // Appends; the list owns the record set from then on.
  TSsRecordSet* Add(std::unique_ptr<TSsRecordSet> RecordSet);
  // The first item with a form of that Id / FormCaption (Utf8CompareText),
  // with a query design of that Id / Name; null when none.
  TSsRecordSet* FindForm(int32_t FormId) const;
  TSsRecordSet* FindFormByName(std::string_view Name) const;
  TSsRecordSet* FindQuery(int32_t QueryId) const;
  TSsRecordSet* FindQueryByName(std::string_view Name) const;
  // Runs the form's OnDestroy, then the session's OnDestroyForm (when the
  // record set has a form), then removes and frees the record set, also
  // when one of the events raised (the error passes on afterwards). Nothing
  // when it is not in the list.
  void DeleteRecordSet(TSsRecordSet* RecordSet);
  // The same events, then takes the record set out of the list and hands
  // it over instead of freeing it; null when it is not in the list.
  std::unique_ptr<TSsRecordSet> ExtractRecordSet(TSsRecordSet* RecordSet);
  // Removes and frees without events; false when it is not in the list.
  bool Delete(const TSsRecordSet* RecordSet);
  // Frees every record set, the last added first (a later one may refer to
  // an earlier one).
  void Clear();

private:
  // The events, then the record set out of the list into Gone; the first
  // error of the events.
  std::exception_ptr TakeOut(TSsRecordSet* RecordSet, std::unique_ptr<TSsRecordSet>& Gone);

  std::vector<std::unique_ptr<TSsRecordSet>> FItems;
};

class TSsRecordSet : public TFormPortBase,
                     public IQueryRecordSet,
                     public TExprPortBase,
                     public IDataSetRecordSet,
                     public ISqlRecordSet,
                     public IPropertyChangeSink {
public:
  // Stores the session and parent, makes the dataset (packets of 100 rows,
  // attached to the session's engine, its events set) and the runner.
  TSsRecordSet(TSession& ASession, TSsRecordSet* AParent);
  TSsRecordSet(const TSsRecordSet&) = delete;
  TSsRecordSet& operator=(const TSsRecordSet&) = delete;
  // A main form's copy runs its forms' "FORM_DESTROY" first (errors
  // swallowed); then everything owned is freed.
  virtual ~TSsRecordSet();

  // --- what the builder's SQL dialect reads of a record set ---
  // Its [:Field] and [!Field] read the current values of the parent's (and
  // the parent's parent's) form, its braces are evaluated as expressions of
  // the parent. Virtual so that the dialect's tests can stand in for them.
  virtual TSsRecordSet* GetParent() const { return FParent; }
  virtual TkxForm* GetFormCopy() const { return FForm; }
  // The current row's value of the component's column (data/ComponentField);
  // a missing column raises the dataset's error.
  virtual Variant GetComponentFieldValue(const TkxComponent& Component);
  virtual IExprRecordSet* GetExprRecordSet() { return this; }

  // --- creation ---
  // Binds a private copy of the design form (page visibility of the role,
  // expressions, sub-form and query children, colouring, create scripts,
  // property-change hooks and grid fonts).
  void InitForm(const TkxForm& DesignForm);
  // Binds a private copy of a query or report design.
  void InitQuery(const TReportData& QueryDesign);
  // A report window: Form (not owned) and one query child over ReportData
  // (not owned) for the form's control "QGrid".
  void InitReport(TkxForm& AForm, TReportData& AReportData);
  // A short-lived record set over the shared design form: fields in tab
  // order and its own colouring trees; the form is never written.
  void InitTemporary(const TkxForm& DesignForm);
  void SetQueryGrid(TkxQueryGrid* Grid);

  // --- what it is ---
  TSession& Session() override { return *FSession; }
  TSsRecordSet* Parent() override { return FParent; }
  // The record set's own form (a copy, or the design form of a short-lived
  // record set); null for a query record set.
  TkxForm* OwnForm() const { return FForm; }
  // The own form, else the parent's.
  TkxForm* GetForm() const;
  TReportData* Report() const { return FReportData; }
  TkxQueryGrid* QueryGrid() const { return FQueryGrid; }
  TkxDataSet& Data() const { return *FDataSet; }
  TSsRecordSets& Forms() const { return *FForms; }
  TSsRecordSets& Queries() const { return *FQueries; }
  // The stored-values copy of a sub-form's rows; null until it opened.
  TkxMemDataSet* RowsCopyData() const { return FRowsCopy.get(); }
  bool IsMainForm() const; // a form record set of a form with PId 0
  // A handle that expires when this record set is freed.
  std::weak_ptr<TSsRecordSet> SelfHandle() const;
  // The colouring rules of the query design, else of the form; null when
  // there are none. Their parsed conditions stay in the record set
  // (ColoringTrees), never in the rules: a short-lived record set reads
  // the design that other sessions share.
  TColoringList* ColoringRules() const;
  const TColoringTrees& ColoringTrees() const { return FColoring; }

  // --- lists ---
  // This record set when its form's caption or its query's name matches,
  // else a sub-form, else a query (Utf8CompareText); null when none.
  TSsRecordSet* FindRecordSetByName(std::string_view Name) override;

  // --- opening ---
  // Opens when NeedOpen; false when it failed (the error is in Msgs) or a
  // query had no select text. Nothing is raised.
  bool TryOpen();
  // The form's records with its custom filter and, when UseSelectCondition
  // is set, the role's selection condition; no session filters.
  void OpenRecords() override;
  // One page of a form list (scroll events stay off: the record set is
  // short-lived): the rows of Window in the list of Query, which was made
  // for this record set (data/ListPages.h chooses the window).
  void OpenPage(const TListQuery& Query, const TListWindow& Window);
  // The First rows after Skip, ordered by SortCols when given (the copy of
  // the shared list grid's sort list the page read), else by the form
  // grid's own.
  void OpenPage(int64_t Skip, int64_t First, const TkxSortColList* SortCols = nullptr);
  // One record. With RoleCondition the role's selection condition applies
  // too, so a record the role may not see is not found: the record page
  // and every open by an id the browser sent use it.
  void OpenRecord(int64_t RecId) override { OpenRecord(RecId, false); }
  void OpenRecord(int64_t RecId, bool RoleCondition);
  // One record with only the listed components' columns (scroll events
  // stay off: the record set is short-lived).
  void OpenForFields(const std::vector<const TkxField*>& FieldList, int64_t RecId);
  void OpenChildren();
  void OpenReport();
  int64_t GetRecordCount();
  void RefreshQueries();
  void ReopenQuery(int32_t QueryId);

  // --- records ---
  void Append() override;
  void Insert() override;
  void Edit() override;
  void Post() override;
  void Cancel() override;
  int64_t GetRecId() override;

  // --- field values ---
  void SetFieldValue(TkxField& Control, const Variant& Value) override;
  // The value of a field or of a path through lookup boxes ("A|B").
  Variant GetFieldValue(std::string_view Path) override;
  TField* GetField(TkxField& Control) override;
  Variant GetOldValue(TkxField& Control) override;
  std::string GetLookupFieldText(const TkxLookupComboBox& Control);
  // A change from the browser: ClearChanges, then SetFieldValue.
  void ChangeFieldValue(TkxField& Control, const Variant& Value);
  void ClearLookupField(TkxLookupComboBox& Control);
  void ClearImage(TkxField& Control);
  void ClearFile(TkxField& Control);
  // Forgets the previews and thumbnails pages made of the field's picture
  // in this record: they show what was stored before.
  void DropCachedPictures(const TkxField& Control);
  // LoadFieldFromFile with a source name of its own (empty: FileName).
  std::string LoadField(TkxField& Field, const std::string& FileName,
                        const std::string& SourceName);
  bool IsFieldModified(const TkxField& Control);

  // --- events ---
  void DisableScrollEvents() override;
  void EnableScrollEvents() override;
  bool ScrollEventsEnabled() override;
  void BeginDuplicate();
  void EndDuplicate();
  // At the start of every command that changes a record.
  void ClearChanges();
  void PropertyChanged(TkxControl& Sender, std::string_view PropName) override;

  // --- calculated fields and labels ---
  void RecalcFields(std::string_view FieldName);
  void RecalcLabels(std::string_view Name);
  void RecalcAllLabels();
  void ResetLabelValues();
  void LabelChanged(TkxLabel& Label) override;
  void RecalcFieldsBySource(std::string_view Name);
  void RecalcLabelsBySource(std::string_view Name);
  void RefreshDependentQueries(std::string_view FieldName);
  void MarkDependentQueries(TSsRecordSet& Query);
  void MassCalc(std::string_view SubFormName, std::string_view FieldName, std::string_view Expr);

  // --- access, validation, saving, deleting ---
  bool CheckCondition(bool ForEdit);
  TAccessStatus CanAppend() override;
  TAccessStatus GetEditStatus();
  TAccessStatus GetDeleteStatus();
  void UpdateAccessStatus();
  TAccessStatus EditStatus() override { return FEditStatus; }
  TAccessStatus DeleteStatus() override { return FDeleteStatus; }
  // The record page marks a record whose editing did not start as
  // read-only for the rest of the request.
  void SetAccessStatus(TAccessStatus Edit, TAccessStatus Del) {
    FEditStatus = Edit;
    FDeleteStatus = Del;
  }
  bool CanDeleteChildren() override;
  bool IsNotReferenced() override;
  std::string WhoEdit(int64_t RecId) override;
  bool Validate() override;
  TAccessStatus Delete() override;
  void AddLastEditRecord();
  std::string MsgToJson();

  // --- request results ---
  void SetGotoUrl(const std::string& Url, TGotoOption Option) override;
  void ShowMessage(const std::string& Title, const std::string& Msg, TMsgDlgType MsgType,
                   TMsgDlgButtons Buttons) override;
  void SetDocUrl(const std::string& Url) override;
  bool PrintToTemplate(const std::string& TemplateFile, const std::string& OutFile,
                       std::string& Errors) override;
  std::shared_ptr<IActionRunner> NewActionRunner() override;
  std::shared_ptr<IActionRunner>& KeptActionRunner() override { return ActionRunner; }

  // --- image and file storage ---
  void ClearFieldData(TkxField& Field) override;
  std::string LoadFieldFromFile(TkxField& Field, const std::string& FileName) override;
  // An upload into a picture or file field: the file at Path stored with
  // SourceName (the browser's name, which may be longer than Path's) as its
  // source name; raises the store's error.
  void StoreUpload(TkxField& Field, const std::string& Path, const std::string& SourceName);
  void SaveFieldToFile(TkxField& Field, const std::string& FileName) override;
  void SaveFieldToStream(TkxField& Field, std::ostream& Stream) override;

  // --- the ports ---
  std::weak_ptr<IFormRecordSet> Handle() override;
  IFormRecordSet* ParentRecordSet() override;
  int SubFormCount() override { return FForms->Count(); }
  IFormRecordSet& SubForm(int Index) override;
  int QueryCount() override { return FQueries->Count(); }
  IQueryRecordSet& Query(int Index) override;
  bool NeedOpen() override { return FNeedOpen; }
  void SetNeedOpen(bool Value) override { FNeedOpen = Value; }
  void Open() override { TryOpen(); }
  void Close() override;
  TDataSetView& DataSet() override { return FDataView; }
  int32_t QueryId() override;
  std::string QueryName() override;
  bool IsSimpleMode() override;
  bool FindColumnByCaption(std::string_view Caption, std::string& FieldName) override;
  void MarkChanged() override;
  const TReportData* QueryDesign() override { return FReportData; }
  // The dataset is in edit or insert state (its current row may be written).
  bool IsEditing() override;
  TDataSetView* RowsCopy() override { return FRowsCopy ? &FRowsView : nullptr; }
  const TkxForm* DataSetForm() const override { return FForm; }
  const TReportData* DataSetReport() const override { return FReportData; }
  TkxForm& SqlForm() override { return FormRef(); }
  TSession& SqlSession() override { return *FSession; }
  IExprRecordSet* CustomFilterRecordSet() override;
  // What the aggregates read (data/ExprRecordSetRows.cpp).
  bool ManualRefresh() override;
  bool OpenIfNeeded() override;
  void ReadRows(const std::function<bool()>& Visit) override;

  // --- fields (the record set's public state) ---
  // An action list suspended at a message box; freed by ClearChanges.
  std::shared_ptr<IActionRunner> ActionRunner;
  // For a record opened to fill a field of another record set: that
  // component and that record set (a weak handle: it may go first).
  TkxComponent* CallerControl = nullptr;
  std::weak_ptr<TSsRecordSet> CallerRecordSet;
  // What changed in this request (the page update reads them).
  TUniList ChangedFields;  // TkxField*
  TUniList ChangedLabels;  // TkxLabel*
  TUniList ChangedQueries; // TSsRecordSet* (query record sets)
  TUniPropList ChangedProps;
  TUniList ChangedForms; // TSsRecordSet* (sub-form record sets)
  int64_t Fresh = 0;     // the fresh-page token of the record page
  // The dataset state and current record id the record page was last
  // rendered with: a command whose result differs makes the page reload.
  int32_t ShownState = 0;
  int64_t ShownRecId = 0;
  std::string DocUrl;
  TGotoOption GotoOption = gtoDefault;
  std::string GotoUrl;
  std::string PrintErrors;
  TMsgInfo MsgInfo;
  // Every field component of the form in tab order; a column's Tag is the
  // index of its component here.
  std::vector<TkxField*> Fields;
  TExprList FieldExprs;        // calculated fields
  TExprList LabelExprs;        // calculated labels
  int64_t GotoRecId = 0;       // a query's next reopen positions on it once
  int64_t SimpleIdCounter = 0; // ids of new rows of a simple form's sub-form
  TSsRecordSetStates States = 0;
  bool OwnsForm = false;
  bool OwnsReport = false;
  int RecalcDepth = 0;
  bool WasInserting = false;
  bool WasModified = false; // the row being posted had changes
  // The last save failed and the record is being edited again (Cancel
  // drops every pending change of it and its sub-forms).
  bool WriteFailed() const { return FWriteFailed; }
  std::unique_ptr<TRunScript> Runner;

  int ScrollOffCount() const { return FScrollOffCount; }
  bool HasState(TSsRecordSetStates S) const { return (States & S) != 0; }
  // rstRecalculate or rstDuplicate: form events are silenced.
  bool Silenced() const { return HasState(rstRecalculate | rstDuplicate); }

  // Appends a line to the form's Msgs, escaped for the page (breaks as
  // "<br>"), with Obj as its object. Nothing without a form of its own or
  // on a short-lived record set.
  void AddMsg(std::string_view Text, int64_t Obj = 0);

protected:
  // A record set bound to no session and no dataset: only for doubles that
  // stand in for what the SQL dialect reads; nothing else may be asked of it.
  TSsRecordSet();
  TkxForm& FormRef() override;
  TkxForm* ExprForm() override { return FForm; }
  IExprDataSet* DataSetOfForm(const TkxForm* OfForm) override {
    return OfForm && OfForm == FForm ? &FDataView : nullptr;
  }

private:
  friend class TFieldChangeDepth;

  // creation
  void ParseExpressions();
  void ParseColoring();
  void HookControls();
  static void RunFormCreate(TSsRecordSet& RS);
  void RunDestroyScripts() noexcept;
  // opening
  // OneRecord: Sql selects one record by its id, which is looked for twice.
  void OpenFormWith(const std::string& Sql, bool InstallHandler, bool OneRecord = false);
  bool OpenQuery();
  void PrepareQueryDataSet();
  void AfterQueryOpen();
  void AfterFormOpen(bool InstallHandler);
  void InstallFieldChange();
  std::string FormDeleteSql() const;
  // events
  void SetEvents();
  void AttachScrollEvents(bool On);
  void DoBeforeScroll();
  void DoAfterScroll();
  void DoAfterInsert();
  void DoBeforePost();
  void DoAfterPost();
  // saving: the refusal of a tree record whose parent would be itself or
  // a record below it, naming the parent field; empty when none.
  std::string TreeLoopError();
  // calculated fields: the walk of MarkDependentQueries with the record
  // sets flagged so far in it
  void MarkDependentQueries(TSsRecordSet& Query, std::vector<TSsRecordSet*>& Pass);
  // saving
  // A sub-form row was posted or deleted: the parent follows.
  void NoteChildChanged();
  // The save unit of a main record: its row and its sub-forms' rows.
  void WriteMainRecord();
  // The record's edit ended without a save (its delete): every pending
  // change of its sub-forms goes, they read their rows again, and a failed
  // save of it is over.
  void DropChildChanges();
  void FireForm(TNotifyEvent TkxForm::*Event);
  void FireGrid(TNotifyEvent TkxQueryGrid::*Event);
  template <class F>
  void GuardInsert(F&& Op);
  // field changes
  void FieldChange(TField& Column);
  void NormaliseValue(TkxField& Control, TField& Column);
  void WriteColumn(TkxField& Control, std::string_view Suffix, const Variant& Value);
  void WriteColumn(std::string_view Column, const Variant& Value);
  void FillObjectFields(TkxField& Control);
  void FillInsertedValues(TkxField& Control);
  std::string LookupText(const TkxLookupComboBox& Box, const Variant& Id);
  std::unique_ptr<TSsRecordSet> ReadRecord(const TkxForm& SourceForm,
                                           const std::vector<const TkxField*>& Components,
                                           int64_t RecId);

  TSession* FSession;
  TSsRecordSet* FParent;
  TkxForm* FForm = nullptr;
  bool FSharedForm = false; // FForm is the design form: read only
  TReportData* FReportData = nullptr;
  TkxQueryGrid* FQueryGrid = nullptr;
  std::unique_ptr<TkxDataSet> FDataSet;
  std::unique_ptr<TkxMemDataSet> FRowsCopy;
  TDataSetView FDataView;
  TDataSetView FRowsView;
  std::unique_ptr<TSsRecordSets> FForms;
  std::unique_ptr<TSsRecordSets> FQueries;
  std::unique_ptr<TkxForm> FOwnedForm;
  std::unique_ptr<TReportData> FOwnedReport;
  TColoringTrees FColoring;
  bool FNeedOpen = true;
  bool FAfterScrollOff = false; // a report page's dataset never scrolls anything
  int FScrollOffCount = 0;
  int FFieldChangeDepth = 0;
  TAccessStatus FEditStatus = asCantEdit;
  TAccessStatus FDeleteStatus = asCantDelete;
  // The last save of this record failed: it is being edited again with
  // its changes (and its sub-forms') pending; FFailedInsert: it was new.
  bool FWriteFailed = false;
  bool FFailedInsert = false;
  // Expires with the record set: the weak handles are made from it.
  std::shared_ptr<TSsRecordSet> FAlive;
};

} // namespace kx
