// The shape of application URLs: the connection name as the whole path and
// a query that names one command and addresses what it works on. The
// addressing fields live in the session; TAddressFields is the part of the
// session this grammar fills.
#pragma once

#include "server/HttpTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

struct TAddressFields {
  int32_t FormId = 0;
  int32_t Page = 1;
  int32_t RecId = 0;
  int32_t TableId = 0;
  int32_t Row = 0;
  int32_t ComponentId = 0;
  int32_t ReportId = 0;
  int32_t FilterFormId = 0;
  // Not reset per request: print and filter presets keep the last choice.
  int32_t TemplateIndex = 0;
  int32_t FilterPreset = 0;

  // The reset at the start of every parse (all but TemplateIndex and
  // FilterPreset).
  void ClearRequestParams();
};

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

// A browser id is the 36-character GUID text (hex digits and "-").
bool IsGuidText(std::string_view S);

// Strict decimal 32-bit integer with an optional sign.
bool TryParseInt32(std::string_view S, int32_t& V);

} // namespace kx
