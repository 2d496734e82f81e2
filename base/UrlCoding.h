// Percent coding of URL parts and the splitting of query strings and
// urlencoded bodies into ordered parts.
#pragma once

#include "base/HttpTypes.h"

#include <string>
#include <string_view>

namespace kx {

// Query and form decoding: "%XY" becomes the byte, "+" a blank; a "%"
// without two hex digits stays as it is.
std::string FormDecode(std::string_view S);
// Encodes every byte except A-Z a-z 0-9 - . _ ~ and the characters in Keep.
std::string PercentEncode(std::string_view S, std::string_view Keep = "");
// The scripts' element coding (their EncodeURLElement and form posts): every
// byte outside 33..126 and each of "`#%&+/:;<=>?[\]^_{|}~@ and the double
// quote becomes %XY; the rest stays.
std::string EncodeURLElement(std::string_view S);

// Splits at "&" and decodes each part with FormDecode; empty parts are
// skipped. "a=1" gives Name a, Value 1; "sort" gives an empty Name.
TQueryParams SplitQuery(std::string_view Query);
// The same split as name/value pairs (a bare word becomes a name with an
// empty value), for urlencoded bodies.
TFieldList SplitFormFields(std::string_view Body);
// "a=b; c=d" -> ordered pairs; quotes around a value are removed.
TFieldList ParseCookieHeader(std::string_view Header);

} // namespace kx
