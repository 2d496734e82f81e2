// The controls of a form as scripts see them: the shared types of the
// program's classes, TControl and TWinControl, and the component classes
// with their design properties and operations.
#include "base/Exceptions.h"
#include "base/Streams.h"
#include "model/FieldRules.h"
#include "model/KxComponent.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxGraphics.h"
#include "model/KxGrids.h"
#include "model/KxShapes.h"
#include "script/ScriptApiHelpers.h"
#include "script/ScriptHandlers.h"
#include "script/ScriptProgramApi.h"
#include "script/ScriptStringList.h"

#include <sstream>

namespace kx {

using namespace api;
using pascal::Method;
using pascal::ObjectArg;
using pascal::SelfOf;
using pascal::SetResultObject;
using A = pascal::Compiler::Access;

namespace {

// The top owner of a component: the form copy it belongs to (or itself).
const TkxComponent* RootOf(const TkxComponent* C) {
  // Null gives null, and a component without an owner is its own root. The Parent property
  // compares two such roots by address, so two copies of one form count as different forms.
  while (C && C->Owner())
    C = C->Owner();
  return C;
}

// Builds the script's TRect record, its four values in the order that type declares. The numbers
// are copied: moving the control later does not change a rectangle a script has already read.
pascal::Value RectValue(const TRect& R) {
  auto* Agg = new pascal::AggObj;
  Agg->E = {Value::Int(R.Left), Value::Int(R.Top), Value::Int(R.Right), Value::Int(R.Bottom)};
  return Value::Heap(VK::Agg, Agg);
}
// The reverse of RectValue, by the same positions. An argument that is no record, or has fewer
// than four values, gives a default TRect and no error.
TRect RectArg(HostCall& H, size_t I) {
  const pascal::AggObj* Agg = pascal::AggOf(H.Arg(I));
  if (!Agg || Agg->E.size() < 4) return {};
  return {int32_t(Agg->E[0].I), int32_t(Agg->E[1].I), int32_t(Agg->E[2].I), int32_t(Agg->E[3].I)};
}

// A design rule of a component (TkxEdit's Required...), found through the
// rule struct the class derives from.
template <class Rule>
Rule& RuleOf(HostCall& H) {
  // The rule structs are separate bases beside HostObject, so the way from one to the other is a
  // dynamic_cast across the object. An object whose class lacks the rule raises the same error as
  // a nil Self.
  HostObject* O = pascal::ObjectOf(*H.Self, "Self");
  auto* R = dynamic_cast<Rule*>(O);
  if (!R) pascal::RaiseNilObject("Self");
  return *R;
}

// The read-only design properties of field classes, by name.
void DeclareFieldProp(pascal::Compiler& C, const std::string& Class, const std::string& Name) {
  // Ro returns nothing, which lets each branch below declare its property and leave in one
  // statement. It captures by reference and is only used during this call; the getters it passes
  // on capture nothing and can outlive it.
  auto Ro = [&](const std::string& Type, HostFn Get) {
    C.DeclareProperty(Class, Name, Type, A::ReadOnly, std::move(Get));
  };
  if (Name == "Expression")
    return Ro("String", [](HostCall& H) { ResultStr(H, RuleOf<TExpressionRule>(H).Expression); });
  if (Name == "DefaultValue")
    return Ro("String",
              [](HostCall& H) { ResultStr(H, RuleOf<TDefaultValueRule>(H).DefaultValue); });
  if (Name == "CheckExpression")
    return Ro("String",
              [](HostCall& H) { ResultStr(H, RuleOf<TCheckExpressionRule>(H).CheckExpression); });
  if (Name == "Required")
    return Ro("Boolean", [](HostCall& H) { ResultBool(H, RuleOf<TRequiredRule>(H).Required); });
  if (Name == "Editable")
    return Ro("Boolean", [](HostCall& H) { ResultBool(H, RuleOf<TEditableRule>(H).Editable); });
  if (Name == "FieldSize")
    return Ro("Integer", [](HostCall& H) { ResultInt(H, RuleOf<TFieldSizeRule>(H).FieldSize); });
  // FieldName has two homes. A label is tried first and read from its own member; anything else
  // must be a TkxField, or RuleOf raises.
  if (Name == "FieldName")
    return Ro("String", [](HostCall& H) {
      HostObject* O = pascal::ObjectOf(*H.Self, "Self");
      if (auto* L = dynamic_cast<TkxLabel*>(O)) return ResultStr(H, L->FieldName);
      ResultStr(H, RuleOf<TkxField>(H).FieldName);
    });
  if (Name == "Id") return Ro("Integer", [](HostCall& H) { ResultInt(H, RuleOf<TkxField>(H).Id); });
  // Thrown while the API is being declared, so a misspelt name in one of the lists below shows up
  // at once and not when a script first reads the property. The comparison is exact, case
  // included.
  throw Exception("No field property " + Name);
}

// The lists must match the C++ classes by hand. Listing a rule the class does not derive from
// still declares the property; only reading it fails, in RuleOf.
void DeclareFieldProps(pascal::Compiler& C, const std::string& Class,
                       std::initializer_list<const char*> Names) {
  for (const char* N : Names)
    DeclareFieldProp(C, Class, N);
}

// Only members are added here, so TControl and TWinControl must already be known to the compiler,
// as must TRect, TColor and TFont, which the properties use.
void DeclareControl(pascal::Compiler& C) {
  using T = TkxControl;
  const std::string K = "TControl";
  C.DeclareMethod(K, "procedure Hide", Method<T>([](T& X, HostCall&) { X.Hide(); }));
  C.DeclareMethod(K, "procedure Show", Method<T>([](T& X, HostCall&) { X.Show(); }));
  C.DeclareMethod(K, "procedure SetBounds(X, Y, w, h: Integer)", Method<T>([](T& X, HostCall& H) {
                    X.SetBounds(int32_t(IntArg(H, 0)), int32_t(IntArg(H, 1)), int32_t(IntArg(H, 2)),
                                int32_t(IntArg(H, 3)));
                  }));
  // The getter and setter member pointers are captured by value because the bindings live on after
  // this function returns; a reference to Read or Write would dangle. The setters do the work, so
  // whatever the model attaches to a move or resize happens for scripts too.
  auto IntProp = [&](const char* Name, int32_t (T::*Read)() const, void (T::*Write)(int32_t)) {
    C.DeclareProperty(K, Name, "Integer", A::ReadWrite,
                      Method<T>([Read](T& X, HostCall& H) { ResultInt(H, (X.*Read)()); }),
                      Method<T>([Write](T& X, HostCall& H) { (X.*Write)(int32_t(IntArg(H, 0))); }));
  };
  IntProp("Left", &T::Left, &T::SetLeft);
  IntProp("Top", &T::Top, &T::SetTop);
  IntProp("Width", &T::Width, &T::SetWidth);
  IntProp("Height", &T::Height, &T::SetHeight);
  // The Boolean twin of IntProp, with the same capture by value.
  auto BoolProp = [&](const char* Name, bool (T::*Read)() const, void (T::*Write)(bool)) {
    C.DeclareProperty(K, Name, "Boolean", A::ReadWrite,
                      Method<T>([Read](T& X, HostCall& H) { ResultBool(H, (X.*Read)()); }),
                      Method<T>([Write](T& X, HostCall& H) { (X.*Write)(BoolArg(H, 0)); }));
  };
  BoolProp("Visible", &T::Visible, &T::SetVisible);
  BoolProp("Enabled", &T::Enabled, &T::SetEnabled);
  BoolProp("ParentFont", &T::ParentFont, &T::SetParentFont);
  // Reading gives a copy made by RectValue. To move the control a script assigns a complete
  // rectangle, which goes to SetBoundsRect as one change and not as four.
  C.DeclareProperty(K, "BoundsRect", "TRect", A::ReadWrite,
                    Method<T>([](T& X, HostCall& H) { H.Result = RectValue(X.BoundsRect()); }),
                    Method<T>([](T& X, HostCall& H) { X.SetBoundsRect(RectArg(H, 0)); }));
  C.DeclareProperty(K, "Caption", "String", A::ReadWrite,
                    Method<T>([](T& X, HostCall& H) { ResultStr(H, X.Caption()); }),
                    Method<T>([](T& X, HostCall& H) { X.SetCaption(StrArg(H, 0)); }));
  C.DeclareProperty(K, "Color", "TColor", A::ReadWrite,
                    Method<T>([](T& X, HostCall& H) { ResultInt(H, X.Color()); }),
                    Method<T>([](T& X, HostCall& H) { X.SetColor(TColor(IntArg(H, 0))); }));
  // The getter hands out the control's own font, so setting Font.Size in a script acts on the
  // control directly. The setter gives SetFont a reference, so it needs a real font object, not
  // nil.
  C.DeclareProperty(K, "Font", "TFont", A::ReadWrite,
                    Method<T>([](T& X, HostCall& H) { SetResultObject(H, &X.Font()); }),
                    Method<T>([](T& X, HostCall& H) { X.SetFont(NeedObject<TkxFont>(H, 0)); }));
  // TabOrder and TabStop are plain members: a write stores the value and runs no setter, unlike
  // Left or Visible.
  C.DeclareProperty(K, "TabOrder", "Integer", A::ReadWrite,
                    Method<T>([](T& X, HostCall& H) { ResultInt(H, X.TabOrder); }),
                    Method<T>([](T& X, HostCall& H) { X.TabOrder = int32_t(IntArg(H, 0)); }));
  C.DeclareProperty(K, "TabStop", "Boolean", A::ReadWrite,
                    Method<T>([](T& X, HostCall& H) { ResultBool(H, X.TabStop); }),
                    Method<T>([](T& X, HostCall& H) { X.TabStop = BoolArg(H, 0); }));
  C.DeclareProperty(K, "Parent", "TWinControl", A::ReadWrite,
                    Method<T>([](T& X, HostCall& H) { SetResultObject(H, X.Parent()); }),
                    Method<T>([](T& X, HostCall& H) {
                      // Nil is allowed: it skips the test of the two forms and reaches SetParent
                      // as a null pointer.
                      TkxWinControl* P = ObjectArg<TkxWinControl>(H, 0);
                      // A container of another form copy dangles once that
                      // copy is freed: controls move inside their own form.
                      if (P && RootOf(P) != RootOf(&X))
                        throw EInvalidOperation("Control '" + X.Name +
                                                "' cannot be moved to another form");
                      // Reached only when both ends share a root, so a control never hangs in a
                      // container that is freed with another form copy.
                      X.SetParent(P);
                    }));

  C.DeclareProperty("TWinControl", "Controls", "TControl Integer", A::ReadOnly,
                    Method<TkxWinControl>([](TkxWinControl& W, HostCall& H) {
                      SetResultObject(H, W.Controls(int(IntArg(H, 0))));
                    }));
  C.DeclareProperty(
      "TWinControl", "ControlCount", "Integer", A::ReadOnly,
      Method<TkxWinControl>([](TkxWinControl& W, HostCall& H) { ResultInt(H, W.ControlCount()); }));
}

// Clear, SaveToFile, LoadFromFile, SaveToStream of image and file fields.
template <class T>
void DeclareStoredFieldMethods(pascal::Compiler& C, const std::string& K) {
  // A template because the bindings need the concrete class: it is used for TkxDBImage and
  // TkxFile, and a further class must offer these same members. The class itself has to be
  // declared before.
  C.DeclareMethod(K, "procedure Clear", Method<T>([](T& X, HostCall&) { X.Clear(); }));
  C.DeclareMethod(K, "procedure SaveToFile(const FileName: String)",
                  Method<T>([](T& X, HostCall& H) { X.SaveToFile(StrArg(H, 0)); }));
  C.DeclareMethod(K, "procedure LoadFromFile(const FileName: String)",
                  Method<T>([](T& X, HostCall& H) { X.LoadFromFile(StrArg(H, 0)); }));
  C.DeclareMethod(K, "procedure SaveToStream(St: TStream)", Method<T>([](T& X, HostCall& H) {
                    // The model writes to a standard stream while scripts hold a TStream, so the
                    // content is first collected in memory and then passed on in one Write. The
                    // length goes along with it, so zero bytes in the data are kept.
                    std::ostringstream Out;
                    X.SaveToStream(Out);
                    std::string Data = Out.str();
                    // The stream argument is only looked at here, after the field has been read; a
                    // failing SaveToStream therefore leaves the script's stream untouched.
                    NeedObject<TStream>(H, 0).Write(Data.data(), Data.size());
                  }));
  C.DeclareMethod(K, "function WasChanged: Boolean",
                  Method<T>([](T& X, HostCall& H) { ResultBool(H, X.WasChanged()); }));
  C.DeclareProperty(K, "SourceFileName", "String", A::ReadOnly,
                    Method<T>([](T& X, HostCall& H) { ResultStr(H, X.SourceFileName()); }));
  C.DeclareProperty(K, "StoredFileName", "String", A::ReadOnly,
                    Method<T>([](T& X, HostCall& H) { ResultStr(H, X.StoredFileName()); }));
  // StorageFolder and StorageType are read from members, the two file names above through methods;
  // none of the four can be set by a script.
  C.DeclareProperty(K, "StorageFolder", "String", A::ReadOnly,
                    Method<T>([](T& X, HostCall& H) { ResultStr(H, X.StorageFolder); }));
  C.DeclareProperty(K, "StorageType", "Integer", A::ReadOnly,
                    Method<T>([](T& X, HostCall& H) { ResultInt(H, X.StorageType); }));
}

// A Boolean field of the component written directly.
template <class T>
void DirectBool(pascal::Compiler& C, const std::string& K, const char* Name, bool T::*Member,
                A Mode = A::ReadWrite) {
  // Mode guards the member twice: it tells the compiler whether an assignment is allowed, and for
  // ReadOnly an empty function takes the setter's place. The member pointer is captured by value
  // since the binding outlives this call.
  C.DeclareProperty(K, Name, "Boolean", Mode,
                    Method<T>([Member](T& X, HostCall& H) { ResultBool(H, X.*Member); }),
                    Mode == A::ReadOnly ? HostFn() : Method<T>([Member](T& X, HostCall& H) {
                      X.*Member = BoolArg(H, 0);
                    }));
}
template <class T>
void DirectStr(pascal::Compiler& C, const std::string& K, const char* Name,
               std::string T::*Member) {
  // Has no mode, so a member bound through it can always be written by scripts; a string that must
  // stay read-only needs its own DeclareProperty.
  C.DeclareProperty(K, Name, "String", A::ReadWrite,
                    Method<T>([Member](T& X, HostCall& H) { ResultStr(H, X.*Member); }),
                    Method<T>([Member](T& X, HostCall& H) { X.*Member = StrArg(H, 0); }));
}

// Each class gets just the rules it has, which is why the lists differ: a counter has no default
// value, a check box has no Required, and FieldSize belongs to the text-like fields.
void DeclareFieldClasses(pascal::Compiler& C) {
  DeclareFieldProps(C, "TkxLabel", {"Expression", "FieldName"});
  for (const char* K : {"TkxEdit", "TkxMemo"})
    DeclareFieldProps(C, K,
                      {"CheckExpression", "DefaultValue", "Editable", "Expression", "FieldName",
                       "FieldSize", "Id", "Required"});
  DeclareFieldProps(
      C, "TkxCalcEdit",
      {"CheckExpression", "DefaultValue", "Editable", "Expression", "FieldName", "Id", "Required"});
  C.DeclareProperty(
      "TkxCalcEdit", "MaxValue", "Double", A::ReadOnly,
      Method<TkxCalcEdit>([](TkxCalcEdit& X, HostCall& H) { ResultFloat(H, X.MaxValue); }));
  C.DeclareProperty(
      "TkxCalcEdit", "MinValue", "Double", A::ReadOnly,
      Method<TkxCalcEdit>([](TkxCalcEdit& X, HostCall& H) { ResultFloat(H, X.MinValue); }));
  // The script's name is Precision while the model's member is spelled Precission; the two
  // spellings must stay as they are, since scripts depend on one and the model on the other.
  C.DeclareProperty(
      "TkxCalcEdit", "Precision", "Integer", A::ReadOnly,
      Method<TkxCalcEdit>([](TkxCalcEdit& X, HostCall& H) { ResultInt(H, X.Precission); }));
  for (const char* K : {"TkxDateEdit", "TkxTimeEdit"})
    DeclareFieldProps(C, K,
                      {"CheckExpression", "DefaultValue", "Editable", "Expression", "FieldName",
                       "Id", "Required"});
  // ReadOnly is passed explicitly because DirectBool makes a member writable by default.
  DirectBool<TkxDateEdit>(C, "TkxDateEdit", "DateNow", &TkxDateEdit::DateNow, A::ReadOnly);
  DirectBool<TkxTimeEdit>(C, "TkxTimeEdit", "CurTime", &TkxTimeEdit::CurTime, A::ReadOnly);
  DeclareFieldProps(C, "TkxCounter", {"CheckExpression", "FieldName", "Id", "Required"});
  DeclareFieldProps(
      C, "TkxCheckBox",
      {"CheckExpression", "DefaultValue", "Editable", "Expression", "FieldName", "Id"});
  DirectStr<TkxCheckBox>(C, "TkxCheckBox", "CheckedText", &TkxCheckBox::CheckedText);
  DirectStr<TkxCheckBox>(C, "TkxCheckBox", "UnCheckedText", &TkxCheckBox::UnCheckedText);

  // Both combo classes are bound through their common base TkxCustomComboBox, so one set of
  // functions serves the two. Scripts may change Filter, but not the form and field the list comes
  // from.
  for (const char* K : {"TkxComboBox", "TkxLookupComboBox"}) {
    DeclareFieldProps(C, K,
                      {"Id", "FieldName", "Expression", "DefaultValue", "CheckExpression",
                       "Required", "Editable"});
    DirectStr<TkxCustomComboBox>(C, K, "Filter", &TkxCustomComboBox::Filter);
    C.DeclareProperty(K, "SourceFormName", "String", A::ReadOnly,
                      Method<TkxCustomComboBox>([](TkxCustomComboBox& X, HostCall& H) {
                        ResultStr(H, X.SourceFormName());
                      }));
    C.DeclareProperty(K, "SourceFieldName", "String", A::ReadOnly,
                      Method<TkxCustomComboBox>([](TkxCustomComboBox& X, HostCall& H) {
                        ResultStr(H, X.SourceFieldName());
                      }));
  }
  // Declared apart from the shared list because only TkxComboBox gets it, not the lookup combo.
  DeclareFieldProp(C, "TkxComboBox", "FieldSize");
  // The getter passes the combo along with its list, so that the TStrings a script receives is
  // tied to its owner. Assigning goes through SetItems and does not touch the member directly.
  C.DeclareProperty(
      "TkxComboBox", "Items", "TStrings", A::ReadWrite,
      Method<TkxComboBox>([](TkxComboBox& X, HostCall& H) { SetResultView(H, X, X.Items); }),
      Method<TkxComboBox>([](TkxComboBox& X, HostCall& H) {
        // Working space for OwnerItemsArg, declared here so that it lives until SetItems has
        // finished with the list returned to it.
        TStringList Texts;
        X.SetItems(OwnerItemsArg(H, 0, Texts));
      }));
  DirectBool<TkxLookupComboBox>(C, "TkxLookupComboBox", "HideList", &TkxLookupComboBox::HideList);
  // The event's type, TCreateFormEvent, must be known to the compiler before this line.
  DeclareModelEvent(C, "TkxLookupComboBox", "OnCreateForm", "TCreateFormEvent",
                    &TkxLookupComboBox::OnCreateForm);

  DeclareFieldProps(C, "TkxObjectField", {"FieldName", "Id"});
  // ObjId and FieldId are only readable, so a script can see what the field refers to but cannot
  // point it elsewhere.
  C.DeclareProperty(
      "TkxObjectField", "ObjId", "Integer", A::ReadOnly,
      Method<TkxObjectField>([](TkxObjectField& X, HostCall& H) { ResultInt(H, X.ObjId); }));
  C.DeclareProperty(
      "TkxObjectField", "FieldId", "Integer", A::ReadOnly,
      Method<TkxObjectField>([](TkxObjectField& X, HostCall& H) { ResultInt(H, X.FieldId); }));
  DeclareFieldProps(C, "TkxRecordId", {"Id", "FieldName"});
}

// TkxImage binds its methods one by one and not through DeclareStoredFieldMethods, which would
// also declare WasChanged and the storage properties. In return it has LoadFromStream, which the
// stored fields do not get here.
void DeclarePictureClasses(pascal::Compiler& C) {
  const std::string I = "TkxImage";
  C.DeclareMethod(I, "procedure Clear",
                  Method<TkxImage>([](TkxImage& X, HostCall&) { X.Clear(); }));
  C.DeclareMethod(I, "procedure SaveToFile(const FileName: String)",
                  Method<TkxImage>([](TkxImage& X, HostCall& H) { X.SaveToFile(StrArg(H, 0)); }));
  C.DeclareMethod(I, "procedure LoadFromFile(const FileName: String)",
                  Method<TkxImage>([](TkxImage& X, HostCall& H) { X.LoadFromFile(StrArg(H, 0)); }));
  C.DeclareMethod(I, "procedure SaveToStream(St: TStream)",
                  Method<TkxImage>([](TkxImage& X, HostCall& H) {
                    // Collected in memory and then written to the script's stream, in the same way
                    // as for the stored fields.
                    std::ostringstream Out;
                    X.SaveToStream(Out);
                    std::string Data = Out.str();
                    NeedObject<TStream>(H, 0).Write(Data.data(), Data.size());
                  }));
  C.DeclareMethod(I, "procedure LoadFromStream(St: TStream)",
                  Method<TkxImage>([](TkxImage& X, HostCall& H) {
                    TStream& S = NeedObject<TStream>(H, 0);
                    // Takes what lies between the current position and the end: with a size of 100
                    // and a position of 20 the buffer holds 80 bytes. A script that has just
                    // filled the stream must move back to the start first, or there is nothing
                    // left to load.
                    std::string Data(size_t(S.Size() - S.Position()), '\0');
                    // Read may deliver fewer bytes than asked for; cutting the buffer to the
                    // returned count keeps the zero filling out of the picture data.
                    Data.resize(size_t(S.Read(Data.data(), Data.size())));
                    std::istringstream In(Data);
                    X.LoadFromStream(In);
                  }));
  // These layout flags are stored directly in the component, whereas ImageName below goes through
  // SetImageName.
  DirectBool<TkxImage>(C, I, "Center", &TkxImage::Center);
  DirectBool<TkxImage>(C, I, "KeepSize", &TkxImage::KeepSize);
  DirectBool<TkxImage>(C, I, "Proportional", &TkxImage::Proportional);
  DirectBool<TkxImage>(C, I, "Stretch", &TkxImage::Stretch);
  C.DeclareProperty(
      I, "ImageName", "String", A::ReadWrite,
      Method<TkxImage>([](TkxImage& X, HostCall& H) { ResultStr(H, X.ImageName()); }),
      Method<TkxImage>([](TkxImage& X, HostCall& H) { X.SetImageName(StrArg(H, 0)); }));

  const std::string D = "TkxDBImage";
  DeclareStoredFieldMethods<TkxDBImage>(C, D);
  DeclareFieldProps(C, D, {"CheckExpression", "FieldName", "Id", "Required"});
  DirectBool<TkxDBImage>(C, D, "ShowThumbnail", &TkxDBImage::ShowThumbnail, A::ReadOnly);
  C.DeclareProperty(
      D, "ThumbSize", "Integer", A::ReadOnly,
      Method<TkxDBImage>([](TkxDBImage& X, HostCall& H) { ResultInt(H, X.ThumbSize); }));
  // PrintSize is the one property of this class declared here that scripts may write; the
  // thumbnail settings above are fixed by the design.
  C.DeclareProperty(
      D, "PrintSize", "Integer", A::ReadWrite,
      Method<TkxDBImage>([](TkxDBImage& X, HostCall& H) { ResultInt(H, X.PrintSize); }),
      Method<TkxDBImage>([](TkxDBImage& X, HostCall& H) { X.PrintSize = int32_t(IntArg(H, 0)); }));

  const std::string F = "TkxFile";
  DeclareStoredFieldMethods<TkxFile>(C, F);
  // A file field has a FieldSize in addition to the rules an image field declares.
  DeclareFieldProps(C, F, {"CheckExpression", "FieldName", "FieldSize", "Id", "Required"});
  C.DeclareProperty(
      F, "Description", "String", A::ReadOnly,
      Method<TkxFile>([](TkxFile& X, HostCall& H) { ResultStr(H, X.Description()); }));

  const std::string S = "TkxShape";
  // As with a control's Font, reading gives the shape's own brush, so changes to its colour or
  // style act on the shape; assigning passes another brush to SetBrush. Pen works the same way.
  C.DeclareProperty(
      S, "Brush", "TBrush", A::ReadWrite,
      Method<TkxShape>([](TkxShape& X, HostCall& H) { SetResultObject(H, &X.Brush()); }),
      Method<TkxShape>([](TkxShape& X, HostCall& H) { X.SetBrush(NeedObject<TkxBrush>(H, 0)); }));
  C.DeclareProperty(
      S, "Pen", "TPen", A::ReadWrite,
      Method<TkxShape>([](TkxShape& X, HostCall& H) { SetResultObject(H, &X.Pen()); }),
      Method<TkxShape>([](TkxShape& X, HostCall& H) { X.SetPen(NeedObject<TkxPen>(H, 0)); }));
  C.DeclareProperty(S, "Shape", "TShapeType", A::ReadWrite,
                    Method<TkxShape>([](TkxShape& X, HostCall& H) { ResultInt(H, X.Shape()); }),
                    Method<TkxShape>([](TkxShape& X, HostCall& H) {
                      int64_t V = IntArg(H, 0);
                      // The ordinal is cast without a table, so TShapeType must list the shapes in
                      // the model's order, from stRectangle to stCircle. The check runs before the
                      // cast because a script may pass any integer.
                      if (V < stRectangle || V > stCircle) throw ERangeError("Shape out of range");
                      X.SetShape(TShapeType(V));
                    }));
}

// The event types used for buttons, such as TNotifyEvent, must be declared before this runs.
void DeclareOtherClasses(pascal::Compiler& C) {
  const std::string B = "TkxButton";
  C.DeclareMethod(B, "procedure Click",
                  Method<TkxButton>([](TkxButton& X, HostCall&) { X.Click(); }));
  C.DeclareMethod(B, "procedure SetClickHandler(ClickHandler: TNotifyEvent)",
                  Method<TkxButton>([](TkxButton& X, HostCall& H) {
                    // HandlerOf turns the script's procedure value into the event type the model
                    // calls, so the button itself needs no knowledge of scripts.
                    X.SetClickHandler(HandlerOf<TNotifyEvent>(H.Arg(0)));
                  }));
  DeclareModelEvent(C, B, "OnClick", "TNotifyEvent", &TkxButton::OnClick);

  const std::string P = "TkxPageControl";
  C.DeclareProperty(P, "Pages", "TkxTabSheet Integer", A::ReadOnly,
                    Method<TkxPageControl>([](TkxPageControl& X, HostCall& H) {
                      int I = int(IntArg(H, 0));
                      // Valid indexes run from 0 to PageCount - 1: with three pages, 3 already
                      // raises, and with none every index does. The error reaches the script
                      // before Pages is called with a bad index.
                      if (I < 0 || I >= X.PageCount())
                        throw EListError("List index (" + std::to_string(I) + ") out of bounds");
                      SetResultObject(H, X.Pages(I));
                    }));
  C.DeclareProperty(
      P, "PageCount", "Integer", A::ReadOnly,
      Method<TkxPageControl>([](TkxPageControl& X, HostCall& H) { ResultInt(H, X.PageCount()); }));
  C.DeclareProperty(P, "ActivePageIndex", "Integer", A::ReadWrite,
                    Method<TkxPageControl>(
                        [](TkxPageControl& X, HostCall& H) { ResultInt(H, X.ActivePageIndex()); }),
                    Method<TkxPageControl>([](TkxPageControl& X, HostCall& H) {
                      X.SetActivePageIndex(int32_t(IntArg(H, 0)));
                    }));
  const std::string T = "TkxTabSheet";
  C.DeclareProperty(
      T, "TabVisible", "Boolean", A::ReadWrite,
      Method<TkxTabSheet>([](TkxTabSheet& X, HostCall& H) { ResultBool(H, X.TabVisible()); }),
      Method<TkxTabSheet>([](TkxTabSheet& X, HostCall& H) { X.SetTabVisible(BoolArg(H, 0)); }));
  // Read-only, so scripts can hide a page through TabVisible but cannot reorder the pages with
  // this property.
  C.DeclareProperty(
      T, "PageIndex", "Integer", A::ReadOnly,
      Method<TkxTabSheet>([](TkxTabSheet& X, HostCall& H) { ResultInt(H, X.PageIndex()); }));
}

} // namespace

// These types must be declared before the classes and functions that use them. Scripts and program
// exchange enumeration values as ordinals, so inserting or moving a name shifts the numbers after
// it and breaks the match with the C++ side.
void DeclareProgramTypesApi(pascal::Compiler& C) {
  C.DeclareType("TStringArray", "array of String");
  C.DeclareType("TViewType", "(vtGridTop, vtGridBottom, vtGridLeft, vtGridRight, vtGridOnly, "
                             "vtWithoutGrid, vtSimpleForm, vtDefault)");
  C.DeclareType("TAccessStatus", "(asOk, asCantAppend, asCantEdit, asCantDelete, asModified, "
                                 "asDeleted, asLocked, asHasRef)");
  C.DeclareType("TPrintAction", "(paBeginPrint, paEndPrint, paPrintField, paBeginData, "
                                "paNextData, paBeforeOpenFile, paAfterOpenFile, paPrintError)");
  C.DeclareType("TVariantArray2d", "array of array of Variant");
  C.DeclareType("TGotoOption", "(gtoDefault, gtoReplaceUrl, gtoNewTab)");
  // Counted from ftUnknown as 0: ftInteger is 3, ftDate 9 and ftDateTime 11. Names are kept even
  // for kinds a form may not use, because leaving one out would renumber those behind it.
  C.DeclareType("TFieldType",
                "(ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, "
                "ftCurrency, ftBCD, ftDate, ftTime, ftDateTime,ftBytes, ftVarBytes, ftAutoInc, "
                "ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, "
                "ftCursor, ftFixedChar, ftWideString,ftLargeint, ftADT, ftArray, ftReference, "
                "ftDataSet, ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid, "
                "ftTimeStamp, ftFMTBcd)");
  C.DeclareType("TLocateOption", "(loCaseInsensitive, loPartialKey)");
  // A set holds one bit per ordinal: loCaseInsensitive counts 1 and loPartialKey 2, so both
  // together are 3.
  C.DeclareType("TLocateOptions", "set of TLocateOption");
  C.DeclareType("TDataSetState",
                "(dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, "
                "dsNewValue, dsOldValue, dsCurValue, dsBlockRead, dsInternalCalc, dsOpening)");
  C.DeclareType("TUseGeneratorOption", "(ugNotUse, ugAppend, ugApplyUpdates)");
  // The bounds of this list are repeated in the range check of the Shape property; a shape added
  // at the end needs that check moved as well.
  C.DeclareType("TShapeType",
                "(stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle)");
  C.DeclareType("TMsgDlgType", "( mtWarning, mtError, mtInformation, mtConfirmation, mtCustom )");
  C.DeclareType("TMsgDlgBtn", "( mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, "
                              "mbNoToAll, mbYesToAll, mbHelp )");
  // Must follow TMsgDlgBtn, as must the click event below. With one bit per button, [mbYes,
  // mbCancel] is 1 + 8 = 9.
  C.DeclareType("TMsgDlgButtons", "set of TMsgDlgBtn");
  C.DeclareType("TMsgButtonClickEvent", "procedure (Sender: TObject; Button: TMsgDlgBtn)");
  C.DeclareType("TLockMode", "(lmNoLock, lmPessimistic)");
  // The handler answers through Ok: being a var parameter, a change made in the script is seen by
  // the caller.
  C.DeclareType("TValidateEvent", "procedure (Sender: TObject; var Ok: Boolean)");
  C.DeclareType("TFieldChangeEvent",
                "procedure (Sender, Control: TObject; const FieldName: String)");
  // Value and Accept are var parameters, so a print handler can replace the text as well as give
  // its verdict; SourceName and FieldName only tell it what is being printed. TPrintAction has to
  // be declared first.
  C.DeclareType("TPrintEvent",
                "procedure (Sender: TObject; Action: TPrintAction; const SourceName, "
                "FieldName: String; var Value: String; var Accept: Boolean)");
}

// Runs after the base classes and the graphics group, whose TRect, TColor and TFont the control
// properties name.
void DeclareControlsApi(pascal::Compiler& C) {
  DeclareControl(C);
}

// Comes after the stream, graphics and program type groups: the members bound here use TStream,
// TStrings, TBrush, TPen and TShapeType.
void DeclareComponentsApi(pascal::Compiler& C) {
  DeclareFieldClasses(C);
  DeclarePictureClasses(C);
  DeclareOtherClasses(C);
}

} // namespace kx
