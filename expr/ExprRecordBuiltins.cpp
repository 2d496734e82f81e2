// The built-ins that reach out of an expression into the session and the
// record shown: session variables, writing fields and labels, the record's
// editing state, the user and role, the last action's result, the message
// boxes (which only scripts and action lists can show) and text templates
// with field and expression placeholders.
#include "base/Exceptions.h"
#include "base/SharedLists.h"
#include "base/SysUtils.h"
#include "expr/ExprArgs.h"
#include "expr/ExprBuiltins.h"
#include "expr/ExprEval.h"
#include "expr/ExprMessages.h"
#include "expr/ExprPorts.h"
#include "expr/ExprTree.h"
#include "model/KxControls.h"
#include "model/KxForm.h"
#include "model/ModelMessages.h"

namespace kx {

namespace {

// A name that must be a text: Null reaches the Null-exempt rows and cannot
// become one.
std::string NameArg(const Variant& V) {
  if (V.IsEmptyOrNull()) RaiseVariantConvertError(V.VarType(), TVarType::vtString);
  std::string Buf;
  return std::string(TextArg(V, Buf));
}

IExprRecordSet* RecordSetOf(TFuncCall& Call) {
  return Call.Node.RecordSet;
}

// The evaluating record set's form, else "forms not available".
TkxForm& FormOf(TFuncCall& Call, bool NeedStoredForm = false) {
  IExprRecordSet* RS = RecordSetOf(Call);
  TkxForm* F = RS ? RS->Form() : nullptr;
  if (!F || (NeedStoredForm && F->Id == -1)) throw Exception(rsformsnotavailable.Text());
  return *F;
}

TkxField& FieldOf(TkxForm& F, const std::string& Name) {
  TkxField* C = F.FindByFieldName(Name);
  if (!C) throw Exception(Format(rsfieldnotfound.Text(), {Name}));
  return *C;
}

} // namespace

Variant FnSetVar(TFuncCall& Call) {
  IExprRecordSet* RS = RecordSetOf(Call);
  const std::string Name = NameArg(Call.Args[0]);
  if (!RS) return Call.Args[1];
  TVarList& Vars = RS->Session().Variables();
  if (TVrData* V = Vars.FindVar(Name))
    V->Value = Call.Args[1];
  else
    Vars.AddVar(Name, Call.Args[1]);
  return Call.Args[1];
}

Variant FnGetVar(TFuncCall& Call) {
  IExprRecordSet* RS = RecordSetOf(Call);
  if (!RS) return Variant::Null();
  const TVrData* V = RS->Session().Variables().FindVar(NameArg(Call.Args[0]));
  return V ? V->Value : Variant::Null();
}

Variant FnVarExists(TFuncCall& Call) {
  IExprRecordSet* RS = RecordSetOf(Call);
  if (!RS) return int32_t(0);
  return int32_t(RS->Session().Variables().FindVar(NameArg(Call.Args[0])) ? 1 : 0);
}

Variant FnSetField(TFuncCall& Call) {
  TkxForm& F = FormOf(Call);
  TkxField& C = FieldOf(F, NameArg(Call.Args[0]));
  RecordSetOf(Call)->SetFieldValue(C, Call.Args[1]);
  return Call.Args[1];
}

Variant FnSetLabel(TFuncCall& Call) {
  TkxForm& F = FormOf(Call);
  const std::string Name = NameArg(Call.Args[0]);
  TkxLabel* L = F.FindLabelByFieldName(Name, true);
  if (!L) throw Exception(Format(rsfieldnotfound.Text(), {Name}));
  L->SetCaption(ExprValueText(Call.Node.Args[1].get(), Call.Args[1]));
  L->Value = Call.Args[1];
  RecordSetOf(Call)->LabelChanged(*L);
  return Call.Args[1];
}

Variant FnOldValue(TFuncCall& Call) {
  TkxForm& F = FormOf(Call);
  return RecordSetOf(Call)->GetOldValue(FieldOf(F, NameArg(Call.Args[0])));
}

Variant FnEditRec(TFuncCall& Call) {
  FormOf(Call, true);
  return int32_t(RecordSetOf(Call)->DataSet().State() == dsEdit ? 1 : 0);
}

Variant FnModifiedRec(TFuncCall& Call) {
  FormOf(Call, true);
  return int32_t(RecordSetOf(Call)->DataSet().Modified() ? 1 : 0);
}

Variant FnNewRec(TFuncCall& Call) {
  IExprRecordSet* RS = RecordSetOf(Call);
  return int32_t(RS && RS->DataSet().State() == dsInsert ? 1 : 0);
}

Variant FnUser(TFuncCall& Call) {
  IExprRecordSet* RS = RecordSetOf(Call);
  return RS ? RS->Session().UserName() : std::string();
}

Variant FnRole(TFuncCall& Call) {
  IExprRecordSet* RS = RecordSetOf(Call);
  return RS ? RS->Session().RoleName() : std::string();
}

// A query record set has no form and so no action result: Null.
Variant FnResult(TFuncCall& Call) {
  IExprRecordSet* RS = RecordSetOf(Call);
  TkxForm* F = RS ? RS->Form() : nullptr;
  return F ? F->ActionResult : Variant::Null();
}

// Message boxes reach the browser only through scripts and action lists.
Variant FnMsgBox(TFuncCall&) {
  return int32_t(0);
}

Variant FnText(TFuncCall& Call) {
  IExprRecordSet* RS = RecordSetOf(Call);
  IExprRecordSet* Ctx = RS && RS->Form() ? RS : (RS ? RS->Parent() : nullptr);
  if (!Ctx) throw Exception(rsformsnotavailable.Text());
  std::string Buf;
  const std::string_view T = TextArg(Call.Args[0], Buf);
  std::string Out;
  Out.reserve(T.size());
  const size_t N = T.size();
  auto IsBreak = [](char C) { return C == '\r' || C == '\n'; };
  for (size_t I = 0; I < N; ++I) {
    const char C = T[I];
    if (IsBreak(C)) {
      if (I + 1 < N && IsBreak(T[I + 1])) ++I;
      Out += ' ';
      continue;
    }
    if ((C == '[' || C == '{') && I + 1 < N && T[I + 1] == C) {
      Out += C;
      ++I;
      continue;
    }
    if (C == '[') {
      const size_t End = T.find(']', I + 1);
      if (End == std::string_view::npos) break; // left open: dropped
      std::string_view Name = T.substr(I + 1, End - I - 1);
      IExprRecordSet* From = Ctx;
      if (Name.starts_with('!') && Ctx->Parent()) {
        Name.remove_prefix(1);
        From = Ctx->Parent();
      }
      Out += From->GetFieldValue(Name).AsString();
      I = End;
      continue;
    }
    if (C == '{') {
      std::string Expr;
      size_t J = I + 1;
      bool Closed = false;
      for (; J < N; ++J) {
        if (T[J] != '}') {
          Expr += T[J];
          continue;
        }
        if (J + 1 < N && T[J + 1] == '}') {
          Expr += '}';
          ++J;
          continue;
        }
        Closed = true;
        break;
      }
      if (!Closed) break; // left open: dropped
      Out += EvalExpr(Expr, *Ctx).AsString();
      I = J;
      continue;
    }
    Out += C;
  }
  return Out;
}

} // namespace kx
