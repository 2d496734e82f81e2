// The table of the system unit, assembled once from its groups, and the
// helpers the groups share.
#include "pascal/SystemUnitParts.h"

#include "pascal/Interp.h"
#include "pascal/Runner.h"

namespace kx::pascal {

namespace sysunit {

void SetIntArg(HostCall& C, size_t I, int64_t V) {
  StoreInt(C.Arg(I), V, C.Sig.Params[I].T);
}

void SetFltArg(HostCall& C, size_t I, double V) {
  C.Arg(I) = Value::Float(V);
}

void CheckLength(HostCall& C, uint64_t Bytes) {
  if (Bytes > C.Run.Limits().MaxStringLength) throw EOutOfMemory("Out of memory: string too long");
}

} // namespace sysunit

const std::vector<SystemDecl>& SystemUnitDecls() {
  // Built on first use; immutable afterwards, so compilers on several threads
  // share it.
  static const std::vector<SystemDecl> All = [] {
    sysunit::Decls D;
    sysunit::AddStrings(D);
    sysunit::AddConversions(D);
    sysunit::AddDates(D);
    sysunit::AddMath(D);
    sysunit::AddVariants(D);
    sysunit::AddErrors(D);
    return D;
  }();
  return All;
}

} // namespace kx::pascal
