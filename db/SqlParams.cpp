/*
 * Rewrites named parameters to "?" and keeps the list of values to bind. ParseNamedParams walks
 * the text once, copying literals, quoted names and comments untouched and recording one name per
 * placeholder; TParams then finds values by name, ignoring ASCII case.
 */
#include "db/SqlParams.h"

#include "base/Exceptions.h"
#include "db/SqlLexemes.h"

namespace kx {

// Digits and "$" may continue a name but not start one, so the ":30" in 12:30 stays as it is.
static bool IsNameStart(char C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_' || (unsigned char)C >= 0x80;
}

TParsedSql ParseNamedParams(std::string_view Sql) {
  TParsedSql R;
  // Without either mark there is no placeholder, whatever the lexemes.
  if (Sql.find_first_of(":?") == std::string_view::npos) {
    R.Sql = std::string(Sql);
    return R;
  }
  R.Sql.reserve(Sql.size());
  size_t I = 0, N = Sql.size();
  while (I < N) {
    if (TSqlLexemeSpan L = SqlLexemeAt(Sql, I); L.Kind != TSqlLexeme::None) {
      R.Sql.append(Sql.substr(I, L.End - I));
      I = L.End;
      continue;
    }
    char C = Sql[I];
    if (C == ':' && I + 1 < N && IsNameStart(Sql[I + 1])) {
      size_t J = I + 1;
      while (J < N && IsSqlNameChar(Sql[J]))
        ++J;
      // For "a = :id" the colon is at 4 and J stops at 7, so the two characters from 5 give "id"
      // and the text becomes "a = ?".
      R.Names.emplace_back(Sql.substr(I + 1, J - I - 1));
      R.Sql += '?';
      I = J;
    } else if (C == '?') {
      // The empty name keeps Names in step with the placeholders.
      R.Names.emplace_back();
      R.Sql += '?';
      ++I;
    } else {
      R.Sql += C;
      ++I;
    }
  }
  return R;
}

static bool SameAscii(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I) {
    char X = A[I], Y = B[I];
    if (X >= 'A' && X <= 'Z') X = char(X + 32);
    if (Y >= 'A' && Y <= 'Z') Y = char(Y + 32);
    if (X != Y) return false;
  }
  return true;
}

// The pointer lasts only until the next Add or Clear, as the items live in a vector.
TParam* TParams::FindParam(std::string_view Name) {
  for (TParam& P : FItems)
    if (SameAscii(P.Name, Name)) return &P;
  return nullptr;
}

TParam& TParams::ParamByName(std::string_view Name) {
  if (TParam* P = FindParam(Name)) return *P;
  throw EDatabaseError("Parameter \"" + std::string(Name) + "\" not found");
}

TParam& TParams::Add(std::string Name) {
  FItems.push_back(TParam{std::move(Name), Variant()});
  return FItems.back();
}

// Names and their order stay; the emptied values bind as Null.
void TParams::ClearValues() {
  for (TParam& P : FItems)
    P.Value = Variant();
}

} // namespace kx
