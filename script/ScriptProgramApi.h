// The groups of the script API that show the program's own objects: the
// types they share, the controls, the form components and the forms. The
// members of each class are declared with their callbacks in one call.
#pragma once

namespace kx {

namespace pascal {
class Compiler;
}

// The shared types of the program's classes (view types, access statuses,
// print actions, data set types, message-dialog types, the form's event
// types that name no program class).
void DeclareProgramTypesApi(pascal::Compiler& C);
// The members of TControl and TWinControl (the classes are declared before).
void DeclareControlsApi(pascal::Compiler& C);
// The event types that name TkxForm (after the class is declared).
void DeclareFormTypesApi(pascal::Compiler& C);
// The members of the component classes (declared before).
void DeclareComponentsApi(pascal::Compiler& C);
// TParamList with the form's Params (after TkxForm).
void DeclareParamListApi(pascal::Compiler& C);
// The members of TkxQueryGrid.
void DeclareQueryGridApi(pascal::Compiler& C);
// TFilterField, TFilterObject and the form's Filter.
void DeclareFilterApi(pascal::Compiler& C);
// TField, the data set field.
void DeclareFieldApi(pascal::Compiler& C);
// The Field properties of TkxForm and TkxSQLQuery.
void DeclareFieldPropertiesApi(pascal::Compiler& C);
// TkxSQLQuery.
void DeclareSqlQueryApi(pascal::Compiler& C);
// The members of TSession (declared before).
void DeclareSessionApi(pascal::Compiler& C);
// The members of TkxForm.
void DeclareFormMembersApi(pascal::Compiler& C);

} // namespace kx
