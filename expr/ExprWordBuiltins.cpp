// The built-ins that write amounts and numbers in Russian words and decline
// through the declension library: each converts its arguments and hands
// them on; range errors of gender, case and form come from the binding,
// which sees the whole integer (258 is no gender, not a wrapped 2).
#include "expr/ExprBuiltins.h"

#include "expr/ExprArgs.h"
#include "expr/PadegBinding.h"
#include "expr/SumToWords.h"

namespace kx {

namespace {

// NUMTOWORDS asks for 15 digits with the first flag set.
constexpr int32_t NumberDigits = 15;

template <std::string (*Fn)(std::string_view, int32_t, int32_t)>
Variant NameGenderCase(TFuncCall& Call) {
  std::string Buf;
  return Fn(TextArg(Call.Args[0], Buf), Int32Arg(Call.Args[1]), Int32Arg(Call.Args[2]));
}

template <std::string (*Fn)(std::string_view)>
Variant OneText(TFuncCall& Call) {
  std::string Buf;
  return Fn(TextArg(Call.Args[0], Buf));
}

template <std::string (*Fn)(std::string_view, int32_t)>
Variant TextCase(TFuncCall& Call) {
  std::string Buf;
  return Fn(TextArg(Call.Args[0], Buf), Int32Arg(Call.Args[1]));
}

} // namespace

Variant FnToWords(TFuncCall& Call) {
  return SumToWords(DoubleArg(Call.Args[0]), false);
}

Variant FnRurToWords(TFuncCall& Call) {
  return SumToWords(DoubleArg(Call.Args[0]), true);
}

Variant FnPadegFIO(TFuncCall& Call) {
  return NameGenderCase<PadegFIO>(Call);
}

Variant FnPadegIF(TFuncCall& Call) {
  return NameGenderCase<PadegIF>(Call);
}

Variant FnPadegNominative(TFuncCall& Call) {
  return OneText<PadegNominative>(Call);
}

Variant FnPadegAppointment(TFuncCall& Call) {
  return TextCase<PadegAppointment>(Call);
}

Variant FnPadegFullAppointment(TFuncCall& Call) {
  std::string B0, B1;
  return PadegFullAppointment(TextArg(Call.Args[0], B0), TextArg(Call.Args[1], B1),
                              Int32Arg(Call.Args[2]));
}

Variant FnPadegOffice(TFuncCall& Call) {
  return TextCase<PadegOffice>(Call);
}

Variant FnPadegSex(TFuncCall& Call) {
  std::string Buf;
  return int64_t(PadegSex(TextArg(Call.Args[0], Buf)));
}

Variant FnPadegID(TFuncCall& Call) {
  std::string Buf;
  return int64_t(PadegID(TextArg(Call.Args[0], Buf)));
}

Variant FnPadegFIOBrief(TFuncCall& Call) {
  return NameGenderCase<PadegFIOBrief>(Call);
}

Variant FnPadegIOFBrief(TFuncCall& Call) {
  return NameGenderCase<PadegIOFBrief>(Call);
}

Variant FnPadegF(TFuncCall& Call) {
  return OneText<PadegF>(Call);
}

Variant FnPadegI(TFuncCall& Call) {
  return OneText<PadegI>(Call);
}

Variant FnPadegO(TFuncCall& Call) {
  return OneText<PadegO>(Call);
}

Variant FnMoneyToWords(TFuncCall& Call) {
  std::string Buf;
  return PadegMoney(CurrencyArg(Call.Args[0]), TextArg(Call.Args[1], Buf), Int32Arg(Call.Args[2]),
                    Int32Arg(Call.Args[3]));
}

Variant FnNumToWords(TFuncCall& Call) {
  return PadegNumber(ExtendedArg(Call.Args[0]), Int32Arg(Call.Args[1]), NumberDigits, true,
                     DoubleArg(Call.Args[2]) == 1);
}

Variant FnNumPadeg(TFuncCall& Call) {
  std::string Buf;
  return PadegNumeral(TextArg(Call.Args[0], Buf), Int32Arg(Call.Args[1]), Int32Arg(Call.Args[2]),
                      BoolArg(Call.Args[3]), BoolArg(Call.Args[4]));
}

Variant FnFracToWords(TFuncCall& Call) {
  return PadegFraction(ExtendedArg(Call.Args[0]));
}

} // namespace kx
