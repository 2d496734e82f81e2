// The call node of an expression intrinsic. Its evaluation comes from the
// routine's row of the intrinsic table (Intrinsics.h); the entries it lacks
// fall back as for any node: Int and Flt through Val, Val through Int or Flt
// by the node's type. Internal to the engine.
#pragma once

#include "pascal/Intrinsics.h"

#include <vector>

namespace kx::pascal {

class IntrinsicExpr : public Expr {
public:
  IntrinsicExpr(const IntrinsicEval& E, std::vector<ExprPtr> Args) : Eval(E), A(std::move(Args)) {}
  int64_t Int(Frame& F) override;
  double Flt(Frame& F) override;
  void Val(Frame& F, Value& Out) override;
  bool IsCall() const override { return true; }

  const IntrinsicEval Eval;
  std::vector<ExprPtr> A;
};

} // namespace kx::pascal
