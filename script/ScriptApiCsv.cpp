// TCsvData in scripts.
#include "base/Streams.h"
#include "script/CSVFiles.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiHelpers.h"

namespace kx {

using namespace api;
using pascal::Method;
using A = pascal::Compiler::Access;

// Registers the class with the script compiler. Each declaration pairs a Pascal header with a
// handler that picks its arguments from the HostCall by position, counting from 0, and forwards
// them to the C++ object. M wraps handlers that need an existing object; the constructor goes
// without it, because there is no object yet when it runs.
void DeclareCsvApi(pascal::Compiler& C) {
  using T = TCsvData;
  auto M = [](auto Fn) { return Method<T>(std::move(Fn)); };
  // The check comes before the cast because narrowing loses the high bits: 4294967297 would arrive
  // as 1 and silently resize the table. Negative numbers that fit 32 bits pass this test and go on
  // to the setter.
  auto Count = [](int64_t V) {
    if (V < INT32_MIN || V > INT32_MAX) throw EListError("CSV table size out of range");
    return int32_t(V);
  };
  C.DeclareClass<TCsvData>("TCsvData", "TObject");
  C.DeclareMethod("TCsvData", "constructor Create", [](HostCall& H) {
    pascal::CreateObject<TCsvData>(H, H.Run.Limits().MaxArrayLength);
  });
  C.DeclareMethod("TCsvData", "procedure LoadFromFile(const AFileName: String; FromANSI: Boolean)",
                  M([](T& D, HostCall& H) { D.LoadFromFile(StrArg(H, 0), BoolArg(H, 1)); }));
  C.DeclareMethod(
      "TCsvData", "procedure LoadFromStream(AStream: TStream; FromANSI: Boolean)",
      M([](T& D, HostCall& H) { D.LoadFromStream(NeedObject<TStream>(H, 0), BoolArg(H, 1)); }));
  C.DeclareMethod("TCsvData", "procedure SaveToFile(const AFileName: String; ToANSI: Boolean)",
                  M([](T& D, HostCall& H) { D.SaveToFile(StrArg(H, 0), BoolArg(H, 1)); }));
  C.DeclareMethod(
      "TCsvData", "procedure SavetoStream(AStream: TStream; ToANSI: Boolean)",
      M([](T& D, HostCall& H) { D.SaveToStream(NeedObject<TStream>(H, 0), BoolArg(H, 1)); }));
  C.DeclareProperty("TCsvData", "RowCount", "Integer", A::ReadWrite,
                    M([](T& D, HostCall& H) { ResultInt(H, D.RowCount()); }),
                    M([Count](T& D, HostCall& H) { D.SetRowCount(Count(IntArg(H, 0))); }));
  C.DeclareProperty("TCsvData", "ColCount", "Integer", A::ReadWrite,
                    M([](T& D, HostCall& H) { ResultInt(H, D.ColCount()); }),
                    M([Count](T& D, HostCall& H) { D.SetColCount(Count(IntArg(H, 0))); }));
  // The type string names the value first and then the two index types. The indexes are therefore
  // arguments 0 and 1, and a write finds the new text at 2.
  C.DeclareProperty("TCsvData", "Cells", "String Integer Integer", A::ReadWrite,
                    M([](T& D, HostCall& H) {
                      ResultStr(H, D.Cell(int32_t(IntArg(H, 0)), int32_t(IntArg(H, 1))));
                    }),
                    M([](T& D, HostCall& H) {
                      D.SetCell(int32_t(IntArg(H, 0)), int32_t(IntArg(H, 1)), StrArg(H, 2));
                    }),
                    true);
  C.DeclareProperty("TCsvData", "Delimiter", "Char", A::ReadWrite, M([](T& D, HostCall& H) {
                      // Plain char may be signed, so a delimiter with byte value 167 would reach
                      // the script as -89 without this cast.
                      ResultInt(H, static_cast<unsigned char>(D.Delimiter));
                    }),
                    M([](T& D, HostCall& H) { D.Delimiter = CharArg(H, 0); }));
}

} // namespace kx
