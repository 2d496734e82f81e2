#include "script/ScriptRegistration.h"

#include "data/Session.h"
#include "model/KxComponent.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxPivotGrid.h"
#include "model/KxShapes.h"
#include "pascal/Compiler.h"
#include "script/ScriptApi.h"
#include "script/ScriptProgramApi.h"

namespace kx {

namespace {

// The general groups before the controls: object roots (TComponent among
// them), strings and streams, graphics objects.
void RegisterBaseClasses(pascal::Compiler& C) {
  DeclareBaseClassesApi(C);
  DeclareStringsAndStreamsApi(C);
  DeclareGraphicsApi(C);
}

// The two control bases keep the desktop library's names in scripts.
void RegisterControls(pascal::Compiler& C) {
  C.DeclareClass<TkxControl>("TControl", "TComponent");
  C.DeclareClass<TkxWinControl>("TWinControl", "TControl");
  DeclareProgramTypesApi(C);
  DeclareControlsApi(C);
  DeclareDateFunctions(C);
}

void RegisterForm(pascal::Compiler& C) {
  C.DeclareClass<TkxForm>("TkxForm", "TWinControl");
  DeclareFormTypesApi(C);
  DeclareParamListApi(C);
  DeclareIniFileApi(C);
  DeclareFieldApi(C);
  DeclareSqlQueryApi(C);
  DeclareFieldPropertiesApi(C);
}

// The component classes, under the class names of the design text (the
// names module variables are declared with).
void RegisterComponents(pascal::Compiler& C) {
  C.DeclareClass<TkxLabel>("TkxLabel", "TControl");
  C.DeclareClass<TkxEdit>("TkxEdit", "TControl");
  C.DeclareClass<TkxCalcEdit>("TkxCalcEdit", "TControl");
  C.DeclareClass<TkxDateEdit>("TkxDateEdit", "TControl");
  C.DeclareClass<TkxTimeEdit>("TkxTimeEdit", "TControl");
  C.DeclareClass<TkxCounter>("TkxCounter", "TControl");
  C.DeclareClass<TkxMemo>("TkxMemo", "TControl");
  C.DeclareClass<TkxCheckBox>("TkxCheckBox", "TControl");
  C.DeclareClass<TkxComboBox>("TkxComboBox", "TControl");
  C.DeclareClass<TkxLookupComboBox>("TkxLookupComboBox", "TControl");
  C.DeclareClass<TkxObjectField>("TkxObjectField", "TControl");
  C.DeclareClass<TkxImage>("TkxImage", "TControl");
  C.DeclareClass<TkxDBImage>("TkxDBImage", "TControl");
  C.DeclareClass<TkxFile>("TkxFile", "TControl");
  C.DeclareClass<TkxShape>("TkxShape", "TControl");
  C.DeclareClass<TkxGrid>("TkxGrid", "TControl");
  C.DeclareClass<TkxQueryGrid>("TkxQueryGrid", "TControl");
  C.DeclareClass<TkxButton>("TkxButton", "TControl");
  C.DeclareClass<TkxPivotGrid>("TkxPivotGrid", "TControl");
  C.DeclareClass<TkxChart>("TkxChart", "TControl");
  C.DeclareClass<TkxRecordId>("TkxRecordId", "TControl");
  C.DeclareClass<TkxTabSheet>("TkxTabSheet", "TWinControl");
  C.DeclareClass<TkxPageControl>("TkxPageControl", "TWinControl");
  C.DeclareClass<TkxGroupBox>("TkxGroupBox", "TWinControl");
  DeclareComponentsApi(C);
  DeclareQueryGridApi(C);
  DeclareFilterApi(C);
  DeclareFormMembersApi(C);
}

// The general groups between the controls and the component classes.
void RegisterGeneralClasses(pascal::Compiler& C) {
  DeclareHttpApi(C);
  DeclareHttpClientApi(C);
  DeclareTemplateApi(C);
  DeclareXmlApi(C);
  DeclareJsonApi(C);
  DeclareCsvApi(C);
}

// The global functions that read and write XML and JSON.
void RegisterGlobalFunctions(pascal::Compiler& C) {
  DeclareGlobalConstants(C);
  DeclareXmlFunctions(C);
  DeclareJsonFunctions(C);
  DeclareGlobalFunctions(C);
}

void RegisterSession(pascal::Compiler& C) {
  C.DeclareClass<TSession>("TSession", "TObject");
  DeclareSessionApi(C);
  DeclareSessionHttpApi(C);
}

} // namespace

void RegisterScriptDeclarations(pascal::Compiler& C) {
  RegisterBaseClasses(C);
  RegisterControls(C);
  RegisterForm(C);
  RegisterGeneralClasses(C);
  RegisterComponents(C);
  RegisterSession(C);
  RegisterGlobalFunctions(C);
}

} // namespace kx
