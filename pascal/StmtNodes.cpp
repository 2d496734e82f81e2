/*
 * Executes statement nodes against a frame, each reporting through Flow how control leaves it.
 * Loops consume Break and Continue, while Exit travels up through them to the caller. Script
 * errors travel as C++ exceptions; TryExcept pushes the one it handles onto the runner's Handling
 * stack, where RaiseStmt finds it for a bare "raise;". Assignments evaluate their source before
 * resolving the destination, and loops check the run time on each pass.
 */
#include "pascal/StmtNodes.h"
#include "base/CompilerQuirks.h"

#include "pascal/Program.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kx::pascal {

Flow ExprStmt::Exec(Frame& F) {
  Value Tmp;
  E->Val(F, Tmp);
  return Flow::Normal;
}

Flow AssignInt::Exec(Frame& F) {
  // The source runs before Ref, because a call in it could resize the array that holds the
  // destination and leave D dangling.
  int64_t V = Src->Int(F);
  Value* D = Dst->Ref(F, nullptr);
  switch (DT->Kind) {
  case TypeKind::Integer:
    D->I = WrapInt(V, DT->Width);
    break;
  case TypeKind::Boolean:
    D->I = V != 0;
    break;
  case TypeKind::Char:
    // Keeps the low eight bits: 321 is stored as 65.
    D->I = uint8_t(V);
    break;
  default:
    D->I = V;
    break;
  }
  return Flow::Normal;
}

Flow AssignVal::Exec(Frame& F) {
  Value Tmp;
  Src->Val(F, Tmp);
  Value* D = Dst->Ref(F, nullptr);
  if (DT->IsAggregate())
    CopyInto(*D, Tmp, DT);
  else
    *D = std::move(Tmp);
  return Flow::Normal;
}

Flow AppendStr::Exec(Frame& F) {
  // The parts are read before the target changes: S := S + S must double S.
  Value Tmp[4];
  // More is sized once, before any view is taken, so its elements never move. Up to four parts use
  // the fixed arrays instead.
  std::vector<Value> More;
  std::string_view Views[4];
  char Chars[4];
  size_t N = Parts.size();
  if (N > 4) More.resize(N);
  std::vector<std::string_view> MoreViews(N > 4 ? N : 0);
  std::vector<char> MoreChars(N > 4 ? N : 0);
  for (size_t I = 0; I < N; ++I) {
    Expr* P = Parts[I].get();
    char* C = N > 4 ? &MoreChars[I] : &Chars[I];
    std::string_view* V = N > 4 ? &MoreViews[I] : &Views[I];
    if (P->T->Kind == TypeKind::Char) {
      *C = char(P->Int(F));
      *V = std::string_view(C, 1);
    } else {
      // Hold must outlive the append, since the view points into its text.
      Value& Hold = N > 4 ? More[I] : Tmp[I];
      P->Val(F, Hold);
      *V = StrOf(Hold);
    }
  }
  Value* D = Dst->Ref(F, nullptr);
  size_t Add = 0;
  for (size_t I = 0; I < N; ++I)
    Add += (N > 4 ? MoreViews[I] : Views[I]).size();
  // Nothing to append, so the target's text is not touched.
  if (Add == 0) return Flow::Normal;
  // Checked before the first append, so a string over the limit leaves the target unchanged.
  if (StrOf(*D).size() + Add > F.Run->Limits().MaxStringLength)
    throw EOutOfMemory("Out of memory: string too long");
  std::string& S = MutableStr(*D);
  for (size_t I = 0; I < N; ++I)
    S.append(N > 4 ? MoreViews[I] : Views[I]);
  return Flow::Normal;
}

Flow StrCharAssign::Exec(Frame& F) {
  int64_t C = Src->Int(F);
  int64_t I = Idx->Int(F);
  Value* D = Dst->Ref(F, nullptr);
  // Pascal indexes start at 1: in "abc", index 3 writes offset 2, while 0 and 4 raise. A string
  // assignment by index never grows the text.
  if (I < 1 || uint64_t(I) > StrOf(*D).size()) RaiseRange("String", I);
  MutableStr(*D)[size_t(I - 1)] = char(C);
  return Flow::Normal;
}

Flow WhileStmt::Exec(Frame& F) {
  while (Cond->Int(F)) {
    CheckRunTime();
    // An empty body still passes the time check and the condition on each round.
    if (!Body) continue;
    Flow R = RunBody(F);
    if (R == Flow::Break) break;
    if (R == Flow::Exit) return R;
  }
  return Flow::Normal;
}

Flow RepeatStmt::Exec(Frame& F) {
  do {
    CheckRunTime();
    // In a do-while, continue jumps to the condition, so an empty body still ends once it holds.
    if (!Body) continue;
    Flow R = RunBody(F);
    if (R == Flow::Break) break;
    if (R == Flow::Exit) return R;
  } while (!Cond->Int(F));
  return Flow::Normal;
}

Flow ForStmt::Exec(Frame& F) {
  // Both bounds are evaluated once, so changes the body makes to their operands do not alter the
  // number of passes.
  int64_t A = From->Int(F);
  int64_t B = To->Int(F);
  // The control variable may be an element of a dynamic array the body
  // resizes or replaces: the loop keeps that array alive for its writes.
  Value Keep;
  Value* V = Var->Ref(F, &Keep);
  // An empty range leaves before the first write, so the control variable keeps its old value.
  if (Down ? A < B : A > B) return Flow::Normal;
  for (int64_t I = A;; Down ? --I : ++I) {
    CheckRunTime();
    V->I = I;
    if (Body) {
      Flow R = RunBody(F);
      if (R == Flow::Break) break;
      if (R == Flow::Exit) return R;
    }
    if (I == B) break;
  }
  return Flow::Normal;
}

Flow CaseStmt::Exec(Frame& F) {
  if (IsString) {
    Value Tmp;
    const std::string& S = StrOf(Peek(Sel.get(), F, Tmp));
    for (Branch& B : Branches)
      for (auto& [Lo, Hi] : B.StrRanges)
        if (S >= Lo && S <= Hi) return B.Body ? RunStmt(B.Body.get(), F) : Flow::Normal;
  } else {
    // Ranges include both ends and the first matching branch wins, with no fall-through to the
    // next.
    int64_t V = Sel->Int(F);
    for (Branch& B : Branches)
      for (auto& [Lo, Hi] : B.Ranges)
        if (V >= Lo && V <= Hi) return B.Body ? RunStmt(B.Body.get(), F) : Flow::Normal;
  }
  return Else ? RunStmt(Else.get(), F) : Flow::Normal;
}

Flow WithBind::Exec(Frame& F) {
  // The binding takes two adjacent slots: Slot has the reference and Slot + 1 owns whatever it
  // must keep alive. Both have to stay reserved while the body runs.
  Value& R = F.S[Slot];
  Value& Hold = F.S[Slot + 1];
  Hold.Reset();
  if (E->IsLValue()) {
    Value* P = E->Ref(F, &Hold);
    R.Reset();
    R.K = VK::Ref;
    R.R = P;
  } else {
    E->Val(F, Hold);
    R.Reset();
    R.K = VK::Ref;
    // A computed value has no variable to refer to, so the reference points at the neighbouring
    // slot.
    R.R = &Hold;
  }
  return Flow::Normal;
}

Flow TryFinally::Exec(Frame& F) {
  Flow R;
  try {
    R = Body ? RunStmt(Body.get(), F) : Flow::Normal;
  } catch (...) {
    // An error raised by Final itself leaves from here and replaces the one in flight.
    if (Final) RunStmt(Final.get(), F);
    throw;
  }
  Flow G = Final ? RunStmt(Final.get(), F) : Flow::Normal;
  // A jump out of Final overrides the body's: Exit followed by Break gives Break, while a normal
  // end keeps Exit.
  return G != Flow::Normal ? G : R;
}

// Rethrows the pointer to get at the exception's dynamic type. Anything not derived from
// std::exception is looked up as "Exception".
const ClassInfo* ExceptionClassOf(const std::exception_ptr& P, const Program& Prog) {
  const char* Name = "Exception";
  try {
    std::rethrow_exception(P);
  } catch (const std::exception& E) {
    // A class the host declared for this C++ type first, then by class name.
    if (const ClassInfo* C = Prog.FindClassOf(typeid(E))) return C;
    Name = ExceptionClassName(E);
  } catch (...) {
  }
  if (const ClassInfo* C = Prog.FindClass(Name)) return C;
  return Prog.ExceptionClass();
}

namespace {

// Keeps the exception being handled visible to "raise;" while its handler runs.
struct Handling {
  Runner& R;
  Handling(Runner& X, std::exception_ptr P, ErrorSource S) : R(X) {
    R.Handling.push_back(std::move(P));
    R.HandlingSources.push_back(S);
  }
  // Pops on every way out, including an error thrown by the handler, so both stacks stay the same
  // length and their backs belong to the innermost handler.
  ~Handling() {
    R.Handling.pop_back();
    R.HandlingSources.pop_back();
  }
};

bool IsRunTimeLimit(const std::exception_ptr& P) {
  try {
    std::rethrow_exception(P);
  } catch (const ERunTimeLimit&) {
    return true;
  } catch (...) {
  }
  return false;
}

} // namespace

Flow TryExcept::Exec(Frame& F) {
  std::exception_ptr P;
  try {
    return Body ? RunStmt(Body.get(), F) : Flow::Normal;
  } catch (...) {
    P = std::current_exception();
  }
  // A run over its time limit ends, whatever error is in flight now.
  if (GThreadRuns.Expired) {
    // Neither handlers nor Else see an expired run, so a script cannot swallow its time limit;
    // another error is replaced by the limit error.
    if (IsRunTimeLimit(P)) std::rethrow_exception(P);
    RaiseRunTimeLimit();
  }
  Runner& Run = *F.Run;
  const Handler* Match = nullptr;
  if (!Handlers.empty() && Handlers[0].Cls == nullptr) {
    Match = &Handlers[0];
  } else {
    const ClassInfo* C = ExceptionClassOf(P, Run.Prog());
    for (const Handler& Hd : Handlers) {
      // The first clause that fits wins, so one for an ancestor class hides later ones for its
      // descendants.
      if (!C || !C->InheritsFrom(Hd.Cls)) continue;
      Match = &Hd;
      if (Hd.VarSlot >= 0) F.S[Hd.VarSlot] = Value::Heap(VK::Obj, new ExceptionRef(P, C));
      break;
    }
  }
  // Unhandled, it goes on as it came, with its place and source.
  if (!Match && !Else) std::rethrow_exception(P);
  // Handlers run outside the C++ catch block, so a script exception raised in
  // a handler replaces the one handled.
  Handling H(Run, P, Run.SourceOf(P));
  Run.ClearError();
  Stmt* Chosen = Match ? Match->Body.get() : Else.get();
  // A matching clause without a body still counts as handling the error, and execution continues
  // normally.
  return Chosen ? RunStmt(Chosen, F) : Flow::Normal;
}

Flow RaiseStmt::Exec(Frame& F) {
  Runner& Run = *F.Run;
  std::exception_ptr P;
  ErrorSource Source = ErrorSource::Script;
  if (!E) {
    if (Run.Handling.empty()) throw EScriptError("Re-raise outside of an exception handler");
    // "raise;" goes on as the handled error came about.
    P = Run.Handling.back();
    Source = Run.HandlingSources.back();
  } else {
    Value V;
    E->Val(F, V);
    if (!V.P) RaiseNil("raised object");
    auto* X = dynamic_cast<ExceptionRef*>(static_cast<ObjectRef*>(V.P));
    if (!X) throw EScriptError("Only exception objects can be raised");
    P = X->Ptr();
  }
  // Thrown and caught here so that NoteRaise runs while the exception is the current one; the
  // plain throw then passes on the same object.
  try {
    std::rethrow_exception(P);
  } catch (...) {
    Run.NoteRaise(Source);
    throw;
  }
}

namespace {

std::string FormatReal(double V, int64_t Width, int64_t Decimals, bool HasDecimals,
                       bool Single = false) {
  // Large enough for fixed notation: a Double has at most 309 digits before the point, plus sign,
  // point and the 100 decimals allowed below.
  char Buf[512];
  if (std::isnan(V)) return "Nan";
  if (std::isinf(V)) return V > 0 ? "+Inf" : "-Inf";
  if (HasDecimals) {
    std::snprintf(Buf, sizeof Buf, "%.*f", int(std::clamp<int64_t>(Decimals, 0, 100)), V);
    return Buf;
  }
  // Scientific notation: 17 significant digits and a three-digit exponent for
  // a Double (10 and two for a Single), fewer when a width asks for it.
  int ExpDigits = Single ? 2 : 3;
  int MaxDigits = Single ? 10 : 17;
  // The 4 covers the sign place, the point, the E and the exponent's sign. Width 12 for a Double
  // leaves 12 - 4 - 3 = 5 digits, so 1234.5 becomes " 1.2345E+003", exactly 12 characters.
  int Digits =
      Width > 0 ? int(std::clamp<int64_t>(Width - 4 - ExpDigits, 2, MaxDigits)) : MaxDigits;
  std::snprintf(Buf, sizeof Buf, "%.*E", Digits - 1, V);
  std::string S = Buf;
  size_t E = S.find('E');
  std::string Mant = S.substr(0, E);
  int Exp = std::atoi(S.c_str() + E + 1);
  char ExpBuf[16];
  // The exponent is rebuilt because printf pads it to two digits only, while a Double here shows
  // three.
  std::snprintf(ExpBuf, sizeof ExpBuf, "E%c%0*d", Exp < 0 ? '-' : '+', ExpDigits, std::abs(Exp));
  return (std::signbit(V) ? "" : " ") + Mant + ExpBuf; // -0 prints its sign, as Pascal does
}

} // namespace

Flow WriteStmt::Exec(Frame& F) {
  // Collected first and written in one call, so an error in a later argument means none of the
  // line is output.
  std::string Out;
  Value Tmp;
  for (Arg& A : Args) {
    const Type* T = A.E->T;
    std::string S;
    int64_t W = A.Width ? A.Width->Int(F) : 0;
    switch (T->Kind) {
    case TypeKind::Integer:
      S = std::to_string(A.E->Int(F));
      break;
    case TypeKind::Boolean:
      S = A.E->Int(F) ? "TRUE" : "FALSE";
      break;
    case TypeKind::Char:
      S = std::string(1, char(A.E->Int(F)));
      break;
    case TypeKind::Enum:
      S = OrdinalName(A.E->Int(F), T);
      break;
    case TypeKind::Float:
      S = FormatReal(A.E->Flt(F), W, A.Decimals ? A.Decimals->Int(F) : 0, A.Decimals != nullptr,
                     T->IsSingle);
      break;
    case TypeKind::Currency:
      // Currency arrives as an integer scaled by 10000: 12500 prints as 1.2500 with the default
      // four decimals.
      S = FormatReal(double(A.E->Int(F)) / 10000.0, W, A.Decimals ? A.Decimals->Int(F) : 4, true);
      break;
    case TypeKind::String:
      S = StrOf(Peek(A.E.get(), F, Tmp));
      break;
    case TypeKind::Variant:
      S = VariantOf(Peek(A.E.get(), F, Tmp)).AsString();
      break;
    default:
      KX_GCC12_NO_FALSE_RESTRICT_BEGIN
      S = "?";
      KX_GCC12_NO_FALSE_RESTRICT_END
      break;
    }
    // Width only pads on the left and never cuts; widths of 4096 or more are ignored.
    if (W > int64_t(S.size()) && W < 4096) S.insert(0, size_t(W) - S.size(), ' ');
    Out += S;
  }
  if (Line) Out += '\n';
  F.Run->Write(Out);
  return Flow::Normal;
}

} // namespace kx::pascal
