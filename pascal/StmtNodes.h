// Executable statement nodes: assignments, control flow, with, exceptions,
// Write and WriteLn.
#pragma once

#include "pascal/ExprNodes.h"

namespace kx::pascal {

class ExprStmt : public Stmt {
public:
  ExprPtr E;
  explicit ExprStmt(ExprPtr X) : E(std::move(X)) {}
  Flow Exec(Frame& F) override;
};

// Dst := Src for ordinals (wrapped to Dst's width), reals and the rest.
class AssignInt : public Stmt {
public:
  ExprPtr Dst, Src;
  const Type* DT;
  AssignInt(ExprPtr D, ExprPtr S, const Type* T) : Dst(std::move(D)), Src(std::move(S)), DT(T) {}
  Flow Exec(Frame& F) override;
};
class AssignLocalInt : public Stmt {
public:
  int Slot;
  ExprPtr Src;
  IntWidth W;
  AssignLocalInt(int S, ExprPtr X, IntWidth Wd) : Slot(S), Src(std::move(X)), W(Wd) {}
  Flow Exec(Frame& F) override {
    F.S[Slot].I = WrapInt(Src->Int(F), W);
    return Flow::Normal;
  }
};
class AssignFlt : public Stmt {
public:
  ExprPtr Dst, Src;
  AssignFlt(ExprPtr D, ExprPtr S) : Dst(std::move(D)), Src(std::move(S)) {}
  Flow Exec(Frame& F) override {
    double V = Src->Flt(F);
    Dst->Ref(F, nullptr)->D = V;
    return Flow::Normal;
  }
};
class AssignLocalFlt : public Stmt {
public:
  int Slot;
  ExprPtr Src;
  AssignLocalFlt(int S, ExprPtr X) : Slot(S), Src(std::move(X)) {}
  Flow Exec(Frame& F) override {
    F.S[Slot].D = Src->Flt(F);
    return Flow::Normal;
  }
};
class AssignVal : public Stmt {
public:
  ExprPtr Dst, Src;
  const Type* DT;
  AssignVal(ExprPtr D, ExprPtr S, const Type* T) : Dst(std::move(D)), Src(std::move(S)), DT(T) {}
  Flow Exec(Frame& F) override;
};
// S := S + A + B...: appends in place when S's text is not shared.
class AppendStr : public Stmt {
public:
  ExprPtr Dst;
  std::vector<ExprPtr> Parts;
  Flow Exec(Frame& F) override;
};
class StrCharAssign : public Stmt {
public:
  ExprPtr Dst, Idx, Src;
  StrCharAssign(ExprPtr D, ExprPtr I, ExprPtr S)
      : Dst(std::move(D)), Idx(std::move(I)), Src(std::move(S)) {}
  Flow Exec(Frame& F) override;
};

class Compound : public Stmt {
public:
  std::vector<StmtPtr> Body;
  Flow Exec(Frame& F) override {
    for (auto& S : Body) {
      Flow R = RunStmt(S.get(), F);
      if (R != Flow::Normal) return R;
    }
    return Flow::Normal;
  }
};

class IfStmt : public Stmt {
public:
  ExprPtr Cond;
  StmtPtr Then, Else;
  Flow Exec(Frame& F) override {
    if (Cond->Int(F)) return Then ? RunStmt(Then.get(), F) : Flow::Normal;
    return Else ? RunStmt(Else.get(), F) : Flow::Normal;
  }
};

// A loop runs the statements of a compound body itself, a call fewer on
// every pass; each of them still places its own errors.
class LoopStmt : public Stmt {
public:
  StmtPtr Body;
  void SetBody(StmtPtr B) {
    Body = std::move(B);
    FList = dynamic_cast<Compound*>(Body.get());
  }

protected:
  Flow RunBody(Frame& F) { return FList ? FList->Compound::Exec(F) : RunStmt(Body.get(), F); }

private:
  Compound* FList = nullptr;
};

class WhileStmt : public LoopStmt {
public:
  ExprPtr Cond;
  Flow Exec(Frame& F) override;
};
class RepeatStmt : public LoopStmt {
public:
  ExprPtr Cond;
  Flow Exec(Frame& F) override;
};
class ForStmt : public LoopStmt {
public:
  ExprPtr Var, From, To;
  bool Down = false;
  const Type* VT = nullptr;
  Flow Exec(Frame& F) override;
};

class CaseStmt : public Stmt {
public:
  struct Branch {
    std::vector<std::pair<int64_t, int64_t>> Ranges; // ordinals
    std::vector<std::pair<std::string, std::string>> StrRanges;
    StmtPtr Body;
  };
  ExprPtr Sel;
  bool IsString = false;
  std::vector<Branch> Branches;
  StmtPtr Else;
  Flow Exec(Frame& F) override;
};

// Binds the object of "with X do" to a hidden slot (a reference to X when X is
// a variable, else its value) before the body runs.
class WithBind : public Stmt {
public:
  int Slot;
  ExprPtr E;
  WithBind(int S, ExprPtr X) : Slot(S), E(std::move(X)) {}
  Flow Exec(Frame& F) override;
};

class BreakStmt : public Stmt {
public:
  Flow Exec(Frame&) override { return Flow::Break; }
};
class ContinueStmt : public Stmt {
public:
  Flow Exec(Frame&) override { return Flow::Continue; }
};
class ExitStmt : public Stmt {
public:
  Flow Exec(Frame&) override { return Flow::Exit; }
};

class TryFinally : public Stmt {
public:
  StmtPtr Body, Final;
  Flow Exec(Frame& F) override;
};

class TryExcept : public Stmt {
public:
  struct Handler {
    const ClassInfo* Cls = nullptr; // null: a bare except block catches all
    int VarSlot = -1;               // slot of "E" in "on E: Class do"
    StmtPtr Body;
  };
  StmtPtr Body;
  std::vector<Handler> Handlers; // "on" clauses, or one catch-all handler
  StmtPtr Else;                  // "else" after the on clauses
  Flow Exec(Frame& F) override;
};

class RaiseStmt : public Stmt {
public:
  ExprPtr E; // null: re-raise the exception being handled
  Flow Exec(Frame& F) override;
};

// Write and WriteLn: each argument with an optional width and decimals,
// written to the runner's output.
class WriteStmt : public Stmt {
public:
  struct Arg {
    ExprPtr E, Width, Decimals;
  };
  std::vector<Arg> Args;
  bool Line = false;
  Flow Exec(Frame& F) override;
};

// The script class of a C++ exception in flight (by its class name; Exception
// for names no script class has).
const ClassInfo* ExceptionClassOf(const std::exception_ptr& P, const Program& Prog);

} // namespace kx::pascal
