// The shape of application URLs: the connection name as the whole path and
// a query that names one command and addresses what it works on (the
// session's TAddressFields, which this grammar fills).
#pragma once

#include "data/AddressFields.h"
#include "base/HttpTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

// The path must end in "/" and hold only ASCII letters, digits and "_"
// between its first and last character; Name is that text lower-cased.
bool CheckConnectionName(std::string_view Path, std::string& Name);

// Resets and fills the fields from the query parts; Command is the command
// word, empty when the query does not fit the grammar.
void ParseQuery(TAddressFields& F, const TQueryParams& Params, std::string& Command);

// The start URL remembered while the login page is shown: "?" + the first
// part when it is fm=, rp= or usermon, plus "&" + a second rec= or flt=.
std::string StartUrlFromQuery(const TQueryParams& Params);

// A start URL read back from its cookie is trusted only when it is a query
// ("?" first) of URL characters; anything else could lead the browser
// elsewhere after login.
bool IsSafeStartUrl(std::string_view Url);

// A path the refresh page may send the browser to: it starts with "/" and
// its second character is neither "/" nor "\" (browsers read "//host" and
// "/\host" as another site).
bool IsLocalPath(std::string_view Path);

// A browser id is the 36-character GUID text (hex digits and "-").
bool IsGuidText(std::string_view S);

// Strict decimal 32-bit integer with an optional sign.
bool TryParseInt32(std::string_view S, int32_t& V);

} // namespace kx
