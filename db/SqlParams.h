// Named parameters of SQL text. The client only knows "?" placeholders, so
// ":name" is rewritten to "?" outside string literals (q-strings too),
// comments and quoted names (SqlLexemes.h), remembering which name each placeholder stands for; a
// name used twice binds the same value at both places. TParams holds the values.
#pragma once

#include "base/Variant.h"

#include <string>
#include <string_view>
#include <vector>

namespace kx {

struct TParsedSql {
  std::string Sql; // the text with "?" in place of every parameter
  std::vector<std::string>
      Names; // one per placeholder, in text order; "" for a "?" written as such
};

TParsedSql ParseNamedParams(std::string_view Sql);

struct TParam {
  std::string Name;
  Variant Value; // Unassigned binds as Null
};

class TParams {
public:
  // Finds a parameter by name, ASCII case-insensitively; nullptr when absent.
  TParam* FindParam(std::string_view Name);
  // As FindParam, but raises EDatabaseError "Parameter \"Name\" not found".
  TParam& ParamByName(std::string_view Name);
  TParam& Add(std::string Name);
  size_t Count() const { return FItems.size(); }
  TParam& operator[](size_t I) { return FItems[I]; }
  const TParam& operator[](size_t I) const { return FItems[I]; }
  void Clear() { FItems.clear(); }
  void ClearValues();

  // Shortcut: ParamByName(Name).Value = V.
  void Set(std::string_view Name, Variant V) { ParamByName(Name).Value = std::move(V); }

private:
  std::vector<TParam> FItems;
};

} // namespace kx
