/*
 * Binding and calling are split. BindExternal parses the 'function@library' text and sorts the
 * parameter and result types into slots, so a bad declaration fails before any script runs it. The
 * callback it returns holds that slot list and a shared Target, which opens the library under a
 * once flag. Each call then spreads the arguments over two register arrays, calls through a fixed
 * twelve-argument pointer and converts what comes back. The errno of that call is kept per thread
 * for LastExternalError.
 */
#include "pascal/External.h"

#include "pascal/Interp.h"

#include <cctype>
#include <cerrno>
#include <dlfcn.h>

#include <mutex>

namespace kx::pascal {

namespace {

// Integer-class arguments go in general registers and reals in vector
// registers, each in their own order (System V on x86-64, AAPCS64), so one
// pointer type with six of each calls any function with up to six of either;
// the callee ignores the registers it does not read.
#if defined(__x86_64__) || defined(__aarch64__)
constexpr bool Supported = true;
#else
constexpr bool Supported = false;
#endif
constexpr size_t MaxInts = 6, MaxReals = 6;

// Str travels as a pointer, so it counts against MaxInts together with Int.
enum class Slot { Int, Str, Real };

thread_local int LastError = 0;

struct Target {
  std::string Function, Library;
  std::once_flag Once;
  void* Fn = nullptr;
  void* Lib = nullptr;
  std::string Error;
  ~Target() {
    // Copies of the callback share one Target, so the library stays open until the last copy is
    // gone.
    if (Lib) dlclose(Lib);
  }
  // A failure is recorded in Error rather than thrown, so the once flag counts as done: a failed
  // load is not retried, and later calls raise the same text.
  void Load() {
    Lib = dlopen(Library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!Lib) {
      const char* E = dlerror();
      Error = "Cannot load library '" + Library + "'" + (E ? std::string(": ") + E : "");
      return;
    }
    Fn = dlsym(Lib, Function.c_str());
    if (!Fn) Error = "Function '" + Function + "' not found in library '" + Library + "'";
  }
};

bool Classify(const Type* T, Slot& S) {
  switch (T->Kind) {
  case TypeKind::Integer:
  case TypeKind::Boolean:
  case TypeKind::Char:
  case TypeKind::Enum:
    S = Slot::Int;
    return true;
  case TypeKind::String:
    S = Slot::Str;
    return true;
  case TypeKind::Float:
    S = Slot::Real;
    // Single is refused because the call pointer passes and returns reals as double, which a C
    // float does not match.
    return !T->IsSingle;
  default:
    return false;
  }
}

std::string Trim(const std::string& S) {
  size_t B = S.find_first_not_of(" \t");
  if (B == std::string::npos) return std::string();
  size_t E = S.find_last_not_of(" \t");
  return S.substr(B, E - B + 1);
}

} // namespace

int LastExternalError() {
  return LastError;
}

HostFn BindExternal(const Signature& Sig, const std::string& Spec, const std::string& Name,
                    std::string& Error) {
  if (!Supported) {
    Error = "Calls into shared libraries are not supported on this platform ('" + Name + "')";
    return {};
  }
  size_t At = Spec.find('@');
  auto T = std::make_shared<Target>();
  // Without an '@' the whole text lands in Function and Library stays empty, which the form check
  // below rejects.
  T->Function = Trim(Spec.substr(0, At));
  if (At != std::string::npos) T->Library = Trim(Spec.substr(At + 1));
  // Calling conventions and load options may follow the library's name.
  for (const char* W : {" stdcall", " cdecl", " register", " pascal", " delayload"}) {
    std::string Lower = T->Library;
    for (char& C : Lower)
      C = char(std::tolower(static_cast<unsigned char>(C)));
    // With "libfoo.so cdecl", P is 9 and 9 + 6 equals the size 15, leaving "libfoo.so". The npos
    // test matters: npos + 6 wraps to 5 and would match any five-letter name.
    size_t P = Lower.rfind(W);
    if (P != std::string::npos && P + std::char_traits<char>::length(W) == Lower.size())
      T->Library = Trim(T->Library.substr(0, P));
  }
  if (T->Function.empty() || T->Library.empty()) {
    Error = "External declaration of '" + Name + "' must have the form 'function@library'";
    return {};
  }
  std::vector<Slot> Slots;
  size_t Ints = 0, Reals = 0;
  for (const Param& P : Sig.Params) {
    Slot S;
    if (P.ByRef() || !Classify(P.T, S)) {
      Error = "Parameter '" + P.Name + "' of external function '" + Name + "' has a type (" +
              TypeName(P.T) + ") that cannot be passed to a library";
      return {};
    }
    (S == Slot::Real ? Reals : Ints)++;
    Slots.push_back(S);
  }
  Slot RS = Slot::Int;
  if (Sig.Result && !Classify(Sig.Result, RS)) {
    Error = "External function '" + Name + "' has a result type (" + TypeName(Sig.Result) +
            ") that cannot come from a library";
    return {};
  }
  if (Ints > MaxInts || Reals > MaxReals) {
    Error = "External function '" + Name + "' has too many parameters";
    return {};
  }
  return [T, Slots, RS](HostCall& H) {
    std::call_once(T->Once, [&] { T->Load(); });
    if (!T->Fn) throw EScriptError(T->Error);
    // All twelve arguments are passed on each call, so unused entries must hold a defined value.
    int64_t I[MaxInts] = {};
    double D[MaxReals] = {};
    size_t NI = 0, ND = 0;
    // For (Integer, Double, String) this fills I[0], D[0] and I[1]: each class counts on its own.
    for (size_t K = 0; K < Slots.size(); ++K) {
      const Value& A = H.Arg(K);
      switch (Slots[K]) {
      case Slot::Int:
        I[NI++] = A.I;
        break;
      case Slot::Str:
        // The argument's text lives in the frame until the call returns.
        I[NI++] = int64_t(reinterpret_cast<intptr_t>(StrOf(A).c_str()));
        break;
      case Slot::Real:
        D[ND++] = A.D;
        break;
      }
    }
    // Integers and reals come back in different registers, hence two pointer types. A procedure
    // takes the integer form and its result is dropped.
    if (!H.Sig.Result || RS != Slot::Real) {
      using Fn = int64_t (*)(int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, double, double,
                             double, double, double, double);
      errno = 0;
      int64_t R = reinterpret_cast<Fn>(T->Fn)(I[0], I[1], I[2], I[3], I[4], I[5], D[0], D[1], D[2],
                                              D[3], D[4], D[5]);
      // Saved before the result is converted, since building a string may allocate and change
      // errno.
      LastError = errno;
      if (!H.Sig.Result) return;
      const Type* RT = H.Sig.Result;
      if (RS == Slot::Str) {
        const char* P = reinterpret_cast<const char*>(intptr_t(R));
        H.Result = MakeStr(P ? std::string(P) : std::string());
      } else if (RT->Kind == TypeKind::Boolean) {
        H.Result = Value::Int(uint8_t(R) != 0); // a C bool fills only the low byte
      } else if (RT->Kind == TypeKind::Enum) {
        // Read as a 32-bit C int, since the upper half of the register need not be meaningful.
        H.Result = Value::Int(int32_t(R));
      } else {
        StoreInt(H.Result, R, RT);
      }
      return;
    }
    using Fr = double (*)(int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, double, double,
                          double, double, double, double);
    errno = 0;
    H.Result = Value::Float(reinterpret_cast<Fr>(T->Fn)(I[0], I[1], I[2], I[3], I[4], I[5], D[0],
                                                        D[1], D[2], D[3], D[4], D[5]));
    LastError = errno;
  };
}

} // namespace kx::pascal
