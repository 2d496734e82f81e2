// TkxForm: the root of a form design and, in a session, of the private form
// copy a record set works on. It carries the form-level settings of the
// design, finds its components for every other layer (by id, field name,
// name, class), lists them in tab order, and offers the form methods that
// scripts call. Those act only through the form's record set (RecordSet);
// on a design form, which has none, they raise.
#pragma once

#include "base/SharedLists.h"
#include "base/StringList.h"
#include "base/Variant.h"
#include "model/FilterObject.h"
#include "model/KxComponent.h"
#include "model/KxShapes.h"
#include "model/RecordSetPort.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TkxCustomGrid;
class TkxDBImage;
class TkxFile;
class TkxGrid;
class TkxLabel;
class TkxPivotGrid;
class TkxQueryGrid;

enum TViewType : int32_t {
  vtGridTop,
  vtGridBottom,
  vtGridLeft,
  vtGridRight,
  vtGridOnly,
  vtWithoutGrid,
  vtSimpleForm,
  vtDefault // exists in the type; no design gives it
};

enum TLockMode : int32_t { lmNoLock, lmPessimistic };

enum TPrintActionType : int32_t {
  paBeginPrint,
  paEndPrint,
  paPrintField,
  paBeginData,
  paNextData,
  paBeforeOpenFile,
  paAfterOpenFile,
  paPrintError
};

// Sender, the field's control, its field name.
using TFieldChangeEvent =
    std::function<void(TkxComponent* Sender, TkxComponent* Control, const std::string& FieldName)>;
using TMsgButtonClickEvent = std::function<void(TkxComponent* Sender, TMsgDlgBtn Button)>;
using TPrintEvent =
    std::function<void(TkxComponent* Sender, TPrintActionType Action, const std::string& SourceName,
                       const std::string& FieldName, std::string& Value, bool& Accept)>;
using TValidateEvent = std::function<void(TkxComponent* Sender, bool& Ok)>;

class TkxForm : public TkxWinControl {
public:
  TkxForm();
  // Every setting, list, event and the conditions of Filter, with clones of
  // Grid and Tree; no components, no RecordSet, no CustomFilterForm. CopyForm
  // (FormCopy.h) adds the components and links the copy.
  TkxForm(const TkxForm& Other);
  ~TkxForm() override;
  const char* ClassName() const override { return "TkxForm"; }
  std::unique_ptr<TkxComponent> Clone() const override { return std::make_unique<TkxForm>(*this); }
  // The control part, ids, captions, string lists, colouring rules
  // (appended), and the form settings. Not LockMode, the events, Params,
  // Msgs, Filter, CustomFilter, CustomFilterForm or UseSelectCondition.
  void Assign(const TkxComponent& Source) override;

  bool IsSubForm() const { return PId > 0; }

  // Takes the list grid (the control named "Grid", when it is a grid) and
  // the tree (the control named "Tree") out of the component tree, into
  // Grid and Tree. Called once after each parse of a design text.
  void ExtractGridAndTree();

  // --- look-ups (depth first through Controls, in Controls order) ---
  TkxField* FindById(int32_t Id);
  const TkxField* FindById(int32_t Id) const;
  TkxField* FindByFieldName(std::string_view Name); // UTF-8 case-insensitive
  const TkxField* FindByFieldName(std::string_view Name) const;
  // Unless AnyLabel, only a label with an expression.
  TkxLabel* FindLabelByFieldName(std::string_view Name, bool AnyLabel);
  const TkxLabel* FindLabelByFieldName(std::string_view Name, bool AnyLabel) const;
  TkxGrid* FindGrid(int32_t Id); // a sub-form grid by the sub-form's id
  const TkxGrid* FindGrid(int32_t Id) const;
  TkxQueryGrid* FindQueryGrid(int32_t Id); // by the query id
  const TkxQueryGrid* FindQueryGrid(int32_t Id) const;
  TkxPivotGrid* FindPivotGrid(std::string_view Name); // Name ignoring ASCII case
  const TkxPivotGrid* FindPivotGrid(std::string_view Name) const;
  // Name compared exactly; a container is tested before its children.
  TkxControl* FindControlByName(std::string_view Name);
  const TkxControl* FindControlByName(std::string_view Name) const;
  int32_t GetParentFieldSourceFId() const;

  // --- lists (a const form gives pointers to const) ---
  std::vector<TkxField*> GetFields();
  std::vector<const TkxField*> GetFields() const;
  // One line per field: FieldName, with the component as its object.
  void GetFieldNames(TStringList& List) const;
  std::vector<TkxField*> GetCalcFields(); // fields with an expression
  std::vector<const TkxField*> GetCalcFields() const;
  std::vector<TkxLabel*> GetCalcLabels();
  std::vector<const TkxLabel*> GetCalcLabels() const;
  std::vector<TkxGrid*> GetSubFormGrids(); // grids with an Id
  std::vector<const TkxGrid*> GetSubFormGrids() const;
  std::vector<TkxCustomGrid*> GetGridsAndQueryGrids();
  std::vector<const TkxCustomGrid*> GetGridsAndQueryGrids() const;
  std::vector<TkxQueryGrid*> GetQueryGrids();
  std::vector<const TkxQueryGrid*> GetQueryGrids() const;
  std::vector<TkxPivotGrid*> GetPivotGrids();
  std::vector<const TkxPivotGrid*> GetPivotGrids() const;
  // Fields and buttons with TabStop, by tab path; of equal paths the later
  // control wins.
  std::vector<TkxControl*> GetTabStopControls();
  std::vector<const TkxControl*> GetTabStopControls() const;
  // Every field by tab path, image fields last in their container.
  std::vector<TkxField*> GetFieldsInTabOrder();
  std::vector<const TkxField*> GetFieldsInTabOrder() const;

  std::string GetRecordsCaption() const;
  std::string GetRecordCaption() const;

  void DoPrint(TPrintActionType Action, const std::string& SourceName, const std::string& FieldName,
               std::string& Value, bool& Accept);

  // --- script operations on a form copy ---
  TAccessStatus Append();
  TAccessStatus Insert();
  TAccessStatus Edit();
  TAccessStatus Delete();
  void Post();
  void Cancel();
  void Refresh();
  void MoveFirst();
  void MovePrior();
  void MoveNext();
  void MoveLast();
  void MoveBy(int32_t Distance);
  void MoveTo(int32_t aRecNo);
  bool Bof();
  bool Eof();
  int32_t RecNo();
  int64_t RecId();
  int32_t RecordCount();
  // The printed document's path in the session's cache folder.
  std::string Print(const std::string& TemplateName, const std::string& OutFileName,
                    std::string& Errs, bool aOpenFile);
  bool Locate(std::string_view FieldNames, const Variant& FieldValues, TLocateOptions Options);
  bool GotoRecord(int64_t aRecId);
  TAccessStatus CanAppend();
  TAccessStatus CanEdit();
  TAccessStatus CanDelete();
  void Open();
  void OpenRecord(int64_t RecId);
  void OpenRecords(const std::string& AFilter, TkxForm* AForm, bool SelCond);
  bool Opened();
  void Close();
  bool Validate();
  TkxField& FindComponentByFieldName(std::string_view FieldName);
  void EnableScrollEvents();
  void DisableScrollEvents();
  bool ScrollEventsDisabled();
  std::string WhoEdit(int64_t ARecId);
  void GotoForm(std::string_view AFormName, int64_t ARecId, TGotoOption AGotoOption);
  void GotoReport(std::string_view AReportName, TGotoOption AGotoOption);
  void GotoUrl(const std::string& Url, TGotoOption AGotoOption);
  void MessageDlg(const std::string& Title, const std::string& Msg, TMsgDlgType MsgType,
                  TMsgDlgButtons Buttons, TMsgButtonClickEvent ClickHandler);
  void MsgBox(const std::string& Title, const std::string& Msg);
  Variant Fields(std::string_view FieldName);
  void SetFields(std::string_view FieldName, const Variant& Value);
  TField* Field(std::string_view FieldName);
  int64_t AsI(std::string_view FieldName);
  double AsF(std::string_view FieldName);
  TDateTime AsDT(std::string_view FieldName);
  std::string AsS(std::string_view FieldName);
  Variant OldValues(std::string_view FieldName);
  TDataSetState State();
  bool Modified();
  TkxForm& Forms(std::string_view Name);
  TkxForm& FormByIndex(int Index);
  int FormCount();
  TkxForm* ParentForm(); // null for a main form or a design form
  TkxQueryGrid* Queries(std::string_view Name);
  TkxQueryGrid* QueryByIndex(int Index);
  int QueryCount();
  TkxDBImage& Images(std::string_view FieldName);
  TkxFile& Files(std::string_view FieldName);
  // The form of the kept record set; null when none or when it was freed.
  TkxForm* CustomFilterForm() const;
  void SetCustomFilterForm(TkxForm* AForm);
  void SetMsgs(const TStringList& Lines) { Msgs.Assign(Lines); }

  // --- design settings and state ---
  std::string ActionOnCreate; // action list run when a record set of the form is created
  Variant ActionResult = Variant::Null();
  bool AutoOpen = false;
  TStringListUtf8 CalcFields;
  TColoringList Coloring;
  bool ConfirmCancelEditing = false;
  bool ConfirmSaveRecord = false;
  std::string CustomFilter; // filter text given by OpenRecords
  TStringList Msgs;         // the form's error list
  TFilterObject Filter;
  TStringList Filters; // saved presets: name=FILTER: text
  std::string FormCaption;
  std::unique_ptr<TkxGrid> Grid;      // the form's list grid, out of the tree
  std::unique_ptr<TkxComponent> Tree; // out of the tree the same way
  int32_t Id = 0;
  int32_t Index = 0;
  int32_t LevelCount = 0;
  TLockMode LockMode = lmNoLock;
  TParamList Params;
  int32_t ParentField = 0; // lookup field linking a record to its parent record
  int32_t PId = 0;         // the main form's id for a sub-form
  std::string RecordCaption;
  std::string RecordsCaption;
  IFormRecordSet* RecordSet = nullptr; // the record set owning this copy; not owned
  TStringListUtf8 Templates;
  bool UseSelectCondition = false;
  TViewType ViewType = vtGridTop;

  TNotifyEvent OnAfterCancel, OnAfterClose, OnAfterDelete, OnAfterDuplicate, OnAfterEdit,
      OnAfterInsert, OnAfterOpen, OnAfterPost, OnAfterScroll;
  TNotifyEvent OnBeforeCancel, OnBeforeClose, OnBeforeDelete, OnBeforeDuplicate, OnBeforeEdit,
      OnBeforeInsert, OnBeforeOpen, OnBeforePost, OnBeforeScroll;
  TNotifyEvent OnDestroy;
  TFieldChangeEvent OnFieldChange;
  TMsgButtonClickEvent OnMsgButtonClick;
  TPrintEvent OnPrint;
  TNotifyEvent OnShowForm;
  TNotifyEvent OnStateChange;
  TValidateEvent OnValidate;

private:
  IFormRecordSet& RS() const;
  void CheckMainForm() const;
  IFormRecordSet& Requery();
  bool ParentIsEditing();
  TkxField& FieldOrRaise(std::string_view FieldName);

  std::weak_ptr<IFormRecordSet> FCustomFilterForm;
};

// A control's place among its siblings in the tab path of GetTabStopControls:
// its TabOrder (a tab sheet's position) in three digits. Sorting siblings by
// it, equal keys in creation order, gives the tab-stop order.
std::string TabOrderKey(const TkxControl& Control);

// The record set of the form copy that C belongs to (C itself when it is a
// form); raises when C is on a design form or on no form.
IFormRecordSet& RecordSetOf(const TkxComponent& C);

} // namespace kx
