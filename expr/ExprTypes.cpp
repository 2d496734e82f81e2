/*
 * Maps static type letters and run-time value kinds to display names drawn from one set of message
 * texts, so both read alike.
 */
#include "expr/ExprTypes.h"

#include "expr/ExprMessages.h"

namespace kx {

std::string TypeToStr(char Letter) {
  switch (Letter) {
  case tyNumber:
    return rsnumber;
  case tyText:
    return rstext;
  case tyDate:
    return rsdate;
  case tyTime:
    return rstime;
  case tyBoolean:
    return rsboolean;
  case tyAny:
    return rsnumberortext;
  // tyUnknown has no case of its own and lands here, as does '\0'.
  default:
    return rsunknown;
  }
}

std::string ValueTypeToStr(const Variant& V) {
  switch (V.VarType()) {
  case TVarType::vtString:
    return rstext;
  case TVarType::vtBoolean:
    return rsboolean;
  // One variant kind holds dates and times alike, so both names are joined.
  case TVarType::vtDate:
    return rsdate.Text() + "/" + rstime.Text();
  case TVarType::vtInteger:
  case TVarType::vtDouble:
  case TVarType::vtCurrency:
    return rsnumber;
  default:
    return {};
  }
}

} // namespace kx
