// The compiler's built-in scope: the intrinsic routines under every name of
// the intrinsic table, and the declarations of the system unit (SystemUnit.h).
#include "pascal/Parser.h"
#include "pascal/SystemUnit.h"

namespace kx::pascal {

void Parser::DeclareIntrinsics() {
  auto Add = [this](const char* Name, Intrinsic Id) {
    Symbol* S = NewSymbol(SymKind::Intrinsic, Name, SourcePos{});
    S->Intrinsic = Id;
    Declare(S);
  };
#define KX_IN_STMT(Name) Add(#Name, In##Name);
#define KX_IN_EXPR(Name, Min, Max, Chk, Ev) Add(#Name, In##Name);
#define KX_IN_ALIAS(Alias, Name) Add(#Alias, In##Name);
  KX_PASCAL_STATEMENT_INTRINSICS(KX_IN_STMT)
  KX_PASCAL_INTRINSICS(KX_IN_EXPR)
  KX_PASCAL_INTRINSIC_ALIASES(KX_IN_ALIAS)
#undef KX_IN_STMT
#undef KX_IN_EXPR
#undef KX_IN_ALIAS
  // The system unit is declared as host declarations are (into the system
  // scope), then moved beneath it: a host that declares a name again shadows
  // the built-in one, and the built-ins do not count as host functions.
  for (const SystemDecl& D : SystemUnitDecls()) {
    switch (D.K) {
    case SystemDecl::Type:
      HostType(D.Name, D.Text);
      break;
    case SystemDecl::Const:
      HostConst(D.Name, D.Text);
      break;
    case SystemDecl::Function:
      HostFunction(D.Text, D.Fn);
      break;
    }
  }
  for (auto& [Key, Sym] : FSystemScope->Names)
    if (!FBuiltinScope->Names.emplace(Key, Sym).second)
      Fail("Duplicate identifier '" + Sym->Name + "'", Sym->Pos);
  FSystemScope->Names.clear();
  FHostFunctions.clear();
}

} // namespace kx::pascal
