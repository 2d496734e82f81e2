/*
 * Writes the state of a form as text, so that two forms can be compared as strings. Every
 * component first gets an id from its place in the component tree, and then the form and its
 * components are printed in that same order. References between components appear as these ids and
 * not as addresses, so equal forms at different addresses give equal text. Numbering has to be
 * finished before printing starts, because a parent or child list may name a component that is
 * printed later. A property that is not printed here can differ without any comparison noticing.
 */
#include "FormDump.h"

#include "base/StringList.h"
#include "base/Variant.h"
#include "model/ComponentCast.h"
#include "model/FieldRules.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxPivotGrid.h"
#include "model/KxShapes.h"

#include <cstdint>
#include <map>
#include <sstream>

namespace kx::test {

namespace {

// Serves for one dump: the constructor numbers the components and Run prints them. It keeps raw
// pointers into the form, so the form must stay alive and unchanged until Run returns, and a
// second Run would append to the first text.
class TDumper {
public:
  // The form gets an id but no place in FOrder, since Run prints it separately, ahead of the rest.
  // Its components become "0", "1" and so on. Grid and Tree are held apart from the component list
  // and are numbered on their own, with ids such as "Grid.0" below them.
  explicit TDumper(const TkxForm& Form) : FForm(Form) {
    FIds[&Form] = "Form";
    Number(Form, "");
    if (Form.Grid) Name(*Form.Grid, "Grid");
    if (Form.Tree) Name(*Form.Tree, "Tree");
  }

  std::string Run() {
    Component(FForm);
    for (auto& [C, Id] : FOrder)
      Component(*C);
    return Out.str();
  }

private:
  // Records the component before going into its children, so owners are printed ahead of what they
  // own. Name and Number call each other down the tree: component "2" passes the prefix "2." on,
  // and its first child becomes "2.0".
  void Name(const TkxComponent& C, const std::string& Id) {
    FIds[&C] = Id;
    FOrder.emplace_back(&C, Id);
    Number(C, Id + ".");
  }
  void Number(const TkxComponent& C, const std::string& Prefix) {
    for (int I = 0; I < C.ComponentCount(); ++I)
      Name(*C.Components(I), Prefix + std::to_string(I));
  }
  // A pointer to a component that was never numbered prints as "OUTSIDE". This is how a copy that
  // still refers to a control of its source shows up as a difference.
  std::string Id(const TkxComponent* C) const {
    if (!C) return "-";
    auto It = FIds.find(C);
    return It == FIds.end() ? "OUTSIDE" : It->second;
  }

  // Leaves the line open: the caller writes the value and must end the line itself.
  void Line(const char* Key) { Out << "  " << Key << "="; }
  template <class T>
  void Put(const char* Key, const T& Value) {
    Line(Key);
    Out << Value << "\n";
  }
  void PutBool(const char* Key, bool Value) { Put(Key, Value ? "True" : "False"); }
  // The type name is part of the text, so a number 1 and a string "1" do not compare as equal.
  void PutVariant(const char* Key, const Variant& V) {
    Line(Key);
    Out << V.TypeName() << ":" << V.AsString() << "\n";
  }
  void PutFont(const char* Key, const TkxFont& F) {
    Line(Key);
    Out << F.Name() << "/" << F.Size() << "/" << int(F.Style()) << "/" << F.Color() << "\n";
  }
  // The object of each entry is printed as a number, so it must be the same value in both forms,
  // as for a message stored with the field number 7, which ends in "|7]". The brackets make an
  // empty entry visible, whereas an empty list prints nothing after the key.
  void PutList(const char* Key, const TStringList& L) {
    Line(Key);
    for (int I = 0; I < L.Count(); ++I)
      Out << "[" << L[I] << "|" << reinterpret_cast<intptr_t>(L.Objects(I)) << "]";
    Out << "\n";
  }
  // Prints only whether a handler is set, as its target cannot be turned into text. Two forms with
  // different handlers for the same event therefore give the same line.
  template <class F>
  void PutEvent(const char* Key, const F& Event) {
    PutBool(Key, bool(Event));
  }

  // Each part is guarded by its own cast, which gives null for a component of another class. The
  // first line names the owner by id, so a component owned by the wrong form is seen at once.
  void Component(const TkxComponent& C) {
    Out << Id(&C) << " " << C.ClassName() << " " << C.Name << " owner=" << Id(C.Owner()) << "\n";
    Rules(C);
    if (auto* X = ComponentCast<const TkxControl>(&C)) Control(*X);
    if (auto* X = ComponentCast<const TkxField>(&C)) {
      Put("Id", X->Id);
      Put("FieldName", X->FieldName);
    }
    Classes(C);
  }

  // A component may carry several of these rules side by side, so each one is looked for
  // separately.
  void Rules(const TkxComponent& C) {
    if (auto* R = ComponentCast<const TExpressionRule>(&C)) Put("Expression", R->Expression);
    if (auto* R = ComponentCast<const TDefaultValueRule>(&C)) Put("DefaultValue", R->DefaultValue);
    if (auto* R = ComponentCast<const TCheckExpressionRule>(&C))
      Put("CheckExpression", R->CheckExpression);
    if (auto* R = ComponentCast<const TRequiredRule>(&C)) PutBool("Required", R->Required);
    if (auto* R = ComponentCast<const TEditableRule>(&C)) PutBool("Editable", R->Editable);
    if (auto* R = ComponentCast<const TFieldSizeRule>(&C)) Put("FieldSize", R->FieldSize);
  }

  // The link between parent and child is printed from both ends: here the parent's id and the
  // position in its list, and for a container the ids of its children in order. If only one end
  // were updated, the text would show it.
  void Control(const TkxControl& C) {
    Line("Bounds");
    Out << C.Left() << "," << C.Top() << "," << C.Width() << "," << C.Height() << "\n";
    Put("Caption", C.Caption());
    Put("Color", C.Color());
    PutBool("Enabled", C.Enabled());
    PutBool("Visible", C.Visible());
    PutFont("Font", C.Font());
    PutBool("ParentFont", C.ParentFont());
    Put("TabOrder", C.TabOrder);
    PutBool("TabStop", C.TabStop);
    PutBool("FontStyleSet", C.FontStyleSet);
    Put("Parent", Id(C.Parent()));
    Line("InParentControls");
    // -2 marks a control without a parent, where there is no list to search.
    Out << (C.Parent() ? C.Parent()->ControlList().IndexOf(&C) : -2) << "\n";
    // Only the presence of a sink is printed, since the object behind it is no part of the form.
    PutBool("PropertySink", C.OnPropertyChange() != nullptr);
    if (auto* W = ComponentCast<const TkxWinControl>(&C)) {
      Line("Controls");
      for (const TkxControl* Child : W->ControlList())
        Out << Id(Child) << ";";
      Out << "\n";
    }
  }

  // These tests are separate and not an else chain, so a component of a derived class prints the
  // part of each listed base class as well as its own. A new class needs its block here, or its
  // properties go unchecked.
  void Classes(const TkxComponent& C) {
    if (auto* X = ComponentCast<const TkxLabel>(&C)) {
      Put("Alignment", X->Alignment);
      Put("LabelFieldName", X->FieldName);
      PutVariant("Value", X->Value);
    }
    if (auto* X = ComponentCast<const TkxButton>(&C)) {
      Put("ActionOnClick", X->ActionOnClick);
      PutBool("HasGlyph", X->HasGlyph);
      Put("ImageName", X->ImageName);
      PutEvent("OnClick", X->OnClick);
    }
    if (auto* X = ComponentCast<const TkxPageControl>(&C)) Put("TabIndex", X->ActivePageIndex());
    if (auto* X = ComponentCast<const TkxTabSheet>(&C)) PutBool("RoleVisible", X->RoleVisible);
    if (auto* X = ComponentCast<const TkxCalcEdit>(&C)) {
      PutBool("GroupDigits", X->GroupDigits);
      Put("MaxValue", X->MaxValue);
      Put("MinValue", X->MinValue);
      PutBool("PadZeros", X->PadZeros);
      Put("Precission", X->Precission);
    }
    if (auto* X = ComponentCast<const TkxDateEdit>(&C)) {
      PutBool("DateNow", X->DateNow);
      PutBool("HideButton", X->HideButton);
    }
    if (auto* X = ComponentCast<const TkxTimeEdit>(&C)) {
      PutBool("CurTime", X->CurTime);
      PutBool("HideButton", X->HideButton);
      Put("TimeFormat", X->TimeFormat);
    }
    if (auto* X = ComponentCast<const TkxCheckBox>(&C)) {
      Put("CheckedText", X->CheckedText);
      Put("UnCheckedText", X->UnCheckedText);
    }
    if (auto* X = ComponentCast<const TkxCounter>(&C)) PutBool("ReadOnly", X->ReadOnly);
    if (auto* X = ComponentCast<const TkxObjectField>(&C)) {
      Put("ObjFieldId", X->FieldId);
      Put("ObjId", X->ObjId);
    }
    if (auto* X = ComponentCast<const TkxCustomComboBox>(&C)) Combo(*X);
    if (auto* X = ComponentCast<const TkxShape>(&C)) {
      Line("Brush");
      Out << X->Brush().Color() << "/" << int(X->Brush().Style()) << "\n";
      Line("Pen");
      Out << X->Pen().Color() << "/" << int(X->Pen().Style()) << "/" << X->Pen().Width() << "\n";
      Put("Shape", X->Shape());
      PutBool("PictureChanged", X->PictureChanged);
    }
    if (auto* X = ComponentCast<const TkxImage>(&C)) {
      PutBool("Center", X->Center);
      Put("ImageExt", X->ImageExt);
      PutBool("KeepSize", X->KeepSize);
      PutBool("Proportional", X->Proportional);
      PutBool("Stretch", X->Stretch);
      PutBool("PictureChanged", X->PictureChanged);
      Put("ImageName", X->ImageName());
    }
    if (auto* X = ComponentCast<const TkxDBImage>(&C)) {
      Put("PrintSize", X->PrintSize);
      PutBool("ShowThumbnail", X->ShowThumbnail);
      Put("StorageFolder", X->StorageFolder);
      Put("StorageType", X->StorageType);
      Put("ThumbSize", X->ThumbSize);
    }
    if (auto* X = ComponentCast<const TkxFile>(&C)) {
      Put("StorageFolder", X->StorageFolder);
      Put("StorageType", X->StorageType);
    }
    if (auto* X = ComponentCast<const TkxCustomGrid>(&C)) Grid(*X);
    if (auto* X = ComponentCast<const TkxPivotGrid>(&C)) Pivot(*X);
    if (auto* X = ComponentCast<const TkxForm>(&C)) Form(*X);
  }

  // Prints what all combo boxes share and then, for a lookup combo box, its own lists. Their
  // entries are written in list order, so a changed order counts as a difference.
  void Combo(const TkxCustomComboBox& X) {
    Put("DropDownCount", X.DropDownCount);
    Put("Filter", X.Filter);
    PutList("Items", X.Items);
    Put("SourceFId", X.SourceFId);
    Put("SourceTId", X.SourceTId);
    Put("Style", X.Style);
    auto* L = ComponentCast<const TkxLookupComboBox>(&X);
    if (!L) return;
    PutBool("HideButton", L->HideButton);
    PutBool("HideList", L->HideList);
    Line("InsertedValues");
    for (int I = 0; I < L->InsertedValues.Count(); ++I)
      Out << L->InsertedValues.Items(I)->SrcField << ";" << L->InsertedValues.Items(I)->DestField
          << "|";
    Out << "\n";
    Line("ListFields");
    for (int I = 0; I < L->ListFields.Count(); ++I) {
      const TLCbxListField& F = *L->ListFields.Items(I);
      Out << F.FieldId << "/" << F.Width << "/" << F.Searchable << "|";
    }
    Out << "\n";
    Put("ListWidthExtra", L->ListWidthExtra);
    PutEvent("OnCreateForm", L->OnCreateForm);
  }

  // The shared grid part comes first, and the method ends early for grids that are not query
  // grids. Columns and sort columns are each written on a single line in list order, with "|"
  // after every entry.
  void Grid(const TkxCustomGrid& X) {
    Put("AlignmentButtons", X.AlignmentButtons);
    PutBool("AllowChangeSort", X.AllowChangeSort);
    PutFont("ButtonFont", X.ButtonFont);
    Put("ButtonSize", X.ButtonSize);
    Line("Columns");
    for (int I = 0; I < X.Columns.Count(); ++I) {
      const TkxColumn& Col = *X.Columns.Columns(I);
      Out << Col.Alignment << "/" << Col.AutoAlignment << "/" << Col.AutoLayout << "/"
          << Col.Caption << "/" << Col.Id << "/" << Col.Layout << "/" << Col.Visible << "/"
          << Col.Width << "|";
    }
    Out << "\n";
    Put("GridId", X.Id);
    PutBool("ShowButtons", X.ShowButtons);
    PutBool("ShowRowDeleteButton", X.ShowRowDeleteButton);
    Line("SortCols");
    for (int I = 0; I < X.SortCols.Count(); ++I)
      Out << X.SortCols.Items(I)->ColIndex << ";" << X.SortCols.Items(I)->Desc << "|";
    Out << "\n";
    Put("VisibleButtons", X.VisibleButtons);
    auto* Q = ComponentCast<const TkxQueryGrid>(&X);
    if (!Q) return;
    PutBool("ManualRefresh", Q->ManualRefresh);
    PutEvent("OnAfterClose", Q->OnAfterClose);
    PutEvent("OnAfterOpen", Q->OnAfterOpen);
    PutEvent("OnAfterScroll", Q->OnAfterScroll);
    PutEvent("OnBeforeClose", Q->OnBeforeClose);
    PutEvent("OnBeforeOpen", Q->OnBeforeOpen);
    PutEvent("OnBeforeScroll", Q->OnBeforeScroll);
    PutEvent("OnCreateForm", Q->OnCreateForm);
    // The record set is a link to live data, so it shows as set or not set and is never read.
    PutBool("RecordSet", Q->RecordSet != nullptr);
  }

  // Prints one of the pivot table's three field lists. The owner mark is 1 when the item points
  // back to the very list it stands in. An item copied along with a pointer to the source's list
  // would print 0.
  void FieldItems(const char* Key, const TFieldCollection& L) {
    for (int I = 0; I < L.Count(); ++I) {
      const TFieldItem& F = *L.GetItem(I);
      Out << "  " << Key << "[" << I << "] " << F.Caption << "/" << F.Color << "/"
          << int(F.DataType) << "/" << F.FieldName << "/" << F.FixedColor << "/" << int(F.Func)
          << "/" << F.HAlign << "/" << F.Height << "/" << F.ShowTotal << "/" << F.TotalColor << "/"
          << F.TotalCaption << "/" << F.TotalFixedColor << "/" << F.TotalWidth << "/" << F.VAlign
          << "/" << F.Width << " owner=" << (F.Owner() == &L) << "\n";
      PutFont("FixedFont", F.FixedFont);
      PutFont("Font", F.Font);
      PutFont("TotalFixedFont", F.TotalFixedFont);
      PutFont("TotalFont", F.TotalFont);
    }
  }

  // A cell points to a field item in one of the three lists, so the pointer is translated into
  // list and position: the first data field prints as "Data0". "OUTSIDE" means that the item is in
  // none of this table's own lists, as when a copied cell still points into its source.
  std::string ItemId(const TkxPivotGrid& X, const TFieldItem* Item) const {
    if (!Item) return "-";
    const std::pair<const char*, const TFieldCollection*> Lists[] = {
        {"Row", &X.RowFields}, {"Col", &X.ColFields}, {"Data", &X.DataFields}};
    for (auto& [Key, L] : Lists) {
      int I = L->IndexOf(Item);
      if (I >= 0) return std::string(Key) + std::to_string(I);
    }
    return "OUTSIDE";
  }

  // The size is written before the content, so tables of different shape already differ in the
  // first line. Cells are printed row by row, although Cell takes the column first.
  void Pivot(const TkxPivotGrid& X) {
    Line("Cells");
    Out << X.ColCount() << "x" << X.RowCount() << "\n";
    for (int32_t Col = 0; Col < X.ColCount(); ++Col)
      Out << "  ColWidth" << Col << "=" << X.ColWidths(Col) << "\n";
    for (int32_t R = 0; R < X.RowCount(); ++R) {
      Out << "  Row" << R << " " << X.RowHeights(R) << ":";
      for (int32_t Col = 0; Col < X.ColCount(); ++Col) {
        const TKGridCell& Cell = X.Cells.Cell(Col, R);
        Out << "[" << Cell.Text << "/" << ItemId(X, Cell.Item) << "/" << Cell.Marker << "/"
            << Cell.ColSpan << "/" << Cell.RowSpan << "]";
      }
      Out << "\n";
    }
    FieldItems("ColFields", X.ColFields);
    FieldItems("DataFields", X.DataFields);
    FieldItems("RowFields", X.RowFields);
    Line("Colors");
    Out << X.Colors.FixedCellBkGnd << "/" << X.Colors.CellBkGnd << "/" << X.Colors.FixedCellLines
        << "/" << X.Colors.CellLines << "\n";
    Put("CornerColor", X.CornerColor);
    Put("DataDelimiter", X.DataDelimiter);
    // Compared with null only, so the pointer need not lead to a real data set.
    PutBool("DataSet", X.DataSet != nullptr);
    Put("FixedCols", X.FixedCols);
    PutFont("FixedFont", X.FixedFont);
    Put("FixedRows", X.FixedRows);
    Put("GrandTotalCaption", X.GrandTotalCaption);
    Put("GrandTotalColor", X.GrandTotalColor);
    Put("GrandTotalFixedColor", X.GrandTotalFixedColor);
    PutFont("GrandTotalFixedFont", X.GrandTotalFixedFont);
    PutFont("GrandTotalFont", X.GrandTotalFont);
    Put("GrandTotalWidth", X.GrandTotalWidth);
    Put("PivotId", X.Id);
    Put("Indent", X.Indent);
    PutFont("SelectedFont", X.SelectedFont);
    PutBool("ShowGrandTotalX", X.ShowGrandTotalX);
    PutBool("ShowGrandTotalY", X.ShowGrandTotalY);
    PutBool("WordWrap", X.WordWrap);
  }

  // Holds what belongs to the form as a whole. The record set, the filter form and the event
  // handlers are reduced to whether they are set.
  void Form(const TkxForm& X) {
    Put("ActionOnCreate", X.ActionOnCreate);
    PutVariant("ActionResult", X.ActionResult);
    PutBool("AutoOpen", X.AutoOpen);
    PutList("CalcFields", X.CalcFields);
    Line("Coloring");
    for (int I = 0; I < X.Coloring.Count(); ++I) {
      const TColoringData& D = *X.Coloring.Items(I);
      // The compiled expression is shown only as present or absent, since its text is already
      // printed before it.
      Out << D.Color << "/" << D.FieldName << "/" << D.Expression << "/" << bool(D.Expr) << "|";
    }
    Out << "\n";
    PutBool("ConfirmCancelEditing", X.ConfirmCancelEditing);
    PutBool("ConfirmSaveRecord", X.ConfirmSaveRecord);
    Put("CustomFilter", X.CustomFilter);
    PutList("Msgs", X.Msgs);
    Line("Filter");
    for (int I = 0; I < X.Filter.Count(); ++I) {
      const TFilterField& F = *X.Filter.Fields(I);
      // A condition on field 12 with the not flag and the values a and b prints as
      // "12/1/0/a;b;/1|". The last 1 says that the condition refers to this form. A condition
      // still tied to the source of a copy would print 0.
      Out << F.FieldId << "/" << F.IsNot << "/" << F.IsNull << "/";
      for (int V = 0; V < F.Values.Count(); ++V)
        Out << F.Values[V] << ";";
      Out << "/" << (&F.Form() == &X) << "|";
    }
    // The filter as a whole has a link to its form too, which is checked apart from those of its
    // conditions.
    Out << (&X.Filter.Form() == &X) << "\n";
    PutList("Filters", X.Filters);
    Put("FormCaption", X.FormCaption);
    Put("FormId", X.Id);
    Put("Index", X.Index);
    Put("LevelCount", X.LevelCount);
    Put("LockMode", X.LockMode);
    Line("Params");
    for (int I = 0; I < X.Params.Count(); ++I) {
      // Besides name and typed value, Obj is printed as a raw number, so both forms must hold the
      // same pointer there, while ObjLink shows only whether it is set.
      const TParamData& P = X.Params.GetParams(I);
      Out << P.Name << "/" << P.Value.TypeName() << ":" << P.Value.AsString() << "/"
          << reinterpret_cast<intptr_t>(P.Obj) << "/" << bool(P.ObjLink) << "|";
    }
    Out << "\n";
    PutEvent("Params.OnGetParam", X.Params.OnGetParam);
    PutEvent("Params.OnSetParam", X.Params.OnSetParam);
    Put("ParentField", X.ParentField);
    Put("PId", X.PId);
    Put("RecordCaption", X.RecordCaption);
    Put("RecordsCaption", X.RecordsCaption);
    PutBool("RecordSet", X.RecordSet != nullptr);
    PutList("Templates", X.Templates);
    PutBool("UseSelectCondition", X.UseSelectCondition);
    Put("ViewType", X.ViewType);
    PutBool("CustomFilterForm", X.CustomFilterForm() != nullptr);
    // The table holds pointers to the handlers, which avoids copying them and lets one loop print
    // them all. A new event of this type needs an entry here to be compared.
    const std::pair<const char*, const TNotifyEvent*> Events[] = {
        {"OnAfterCancel", &X.OnAfterCancel},
        {"OnAfterClose", &X.OnAfterClose},
        {"OnAfterDelete", &X.OnAfterDelete},
        {"OnAfterDuplicate", &X.OnAfterDuplicate},
        {"OnAfterEdit", &X.OnAfterEdit},
        {"OnAfterInsert", &X.OnAfterInsert},
        {"OnAfterOpen", &X.OnAfterOpen},
        {"OnAfterPost", &X.OnAfterPost},
        {"OnAfterScroll", &X.OnAfterScroll},
        {"OnBeforeCancel", &X.OnBeforeCancel},
        {"OnBeforeClose", &X.OnBeforeClose},
        {"OnBeforeDelete", &X.OnBeforeDelete},
        {"OnBeforeDuplicate", &X.OnBeforeDuplicate},
        {"OnBeforeEdit", &X.OnBeforeEdit},
        {"OnBeforeInsert", &X.OnBeforeInsert},
        {"OnBeforeOpen", &X.OnBeforeOpen},
        {"OnBeforePost", &X.OnBeforePost},
        {"OnBeforeScroll", &X.OnBeforeScroll},
        {"OnDestroy", &X.OnDestroy},
        {"OnShowForm", &X.OnShowForm},
        {"OnStateChange", &X.OnStateChange}};
    for (auto& [Key, E] : Events)
      PutEvent(Key, *E);
    // These events are printed one by one because the table takes only TNotifyEvent: OnValidate,
    // for one, has a second argument.
    PutEvent("OnFieldChange", X.OnFieldChange);
    PutEvent("OnMsgButtonClick", X.OnMsgButtonClick);
    PutEvent("OnPrint", X.OnPrint);
    PutEvent("OnValidate", X.OnValidate);
  }

  // A reference and not a copy, because ids are bound to the addresses of the form's own
  // components.
  const TkxForm& FForm;
  // Serves for lookup by address only. Printing in the order of this map would make the text
  // depend on where the components lie in memory.
  std::map<const TkxComponent*, std::string> FIds;
  // Keeps the order of numbering, which is the same for equal forms and so decides the order of
  // printing.
  std::vector<std::pair<const TkxComponent*, std::string>> FOrder;
  std::ostringstream Out;
};

} // namespace

// Each call starts with a fresh dumper, so ids and text never mix between forms. The result is an
// independent string, which lets a caller take a dump, change the form and compare with a later
// one.
std::string DumpForm(const TkxForm& Form) {
  return TDumper(Form).Run();
}

} // namespace kx::test
