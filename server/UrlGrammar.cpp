/*
 * Turns the parts of a query into one command word and the numbers it works on, and tests text
 * taken from paths and cookies. ParseQuery resets the fields, lets ReadGrammar walk the parts from
 * left to right and takes the command from the part at the position it returns, so the order of
 * the parts carries meaning. A number that TryParseInt32 refuses spoils the whole query. No
 * function keeps state between calls.
 */
#include "server/UrlGrammar.h"

#include <array>
#include <charconv>

namespace kx {

namespace {

// Words that carry a component number, as in imgup=12. They fit after a record and after a
// sub-form row alike, and the number lands in ComponentId.
constexpr std::array<std::string_view, 8> ComponentGroup = {"imgupfm", "imgvw", "imgclr", "imgup",
                                                            "flupfm",  "flup",  "fldl",   "flclr"};

// The bare words a sub-form row (after tbl and row) may carry.
constexpr std::array<std::string_view, 18> RowWords = {
    "del",  "post",    "cancel",   "fieldchange", "queryscroll", "getlist",
    "sort", "setpage", "queryadd", "queryedit",   "querydel",    "queryfetch",
    "dup",  "dupall",  "bnclick",  "msgbnclick",  "objadd",      "objedit"};

// The bare words a record (after rec) may carry, besides del/formdel/post/cancel.
constexpr std::array<std::string_view, 20> RecordWords = {
    "fieldchange", "queryscroll", "getlist",     "sort",       "setpage", "queryadd",   "queryedit",
    "querydel",    "queryfetch",  "dup",         "dupall",     "bnclick", "msgbnclick", "tableadd",
    "tableedit",   "tabledel",    "tablescroll", "tablefetch", "objadd",  "objedit"};

template <size_t N>
bool OneOf(const std::array<std::string_view, N>& A, std::string_view S) {
  for (auto W : A)
    if (W == S) return true;
  return false;
}

// A word with a value has a name and so is not bare: del fits, del=1 does not.
bool IsBare(const TQueryParam& P, std::string_view Word) {
  return P.Name.empty() && P.Text == Word;
}

template <size_t N>
bool IsBareOneOf(const TQueryParam& P, const std::array<std::string_view, N>& A) {
  return P.Name.empty() && OneOf(A, P.Text);
}

// Reads the grammar; returns the position of the command parameter (1-based)
// or 0 when the query does not fit.
int ReadGrammar(TAddressFields& F, const TQueryParams& P) {
  // P must hold at least one part, which ParseQuery sees to. Numbers are stored as they are read,
  // so a query refused further on leaves the earlier fields filled: fm=3&rec=x gives 0 with FormId
  // already 3.
  const size_t N = P.size();
  auto Int = [](const TQueryParam& Q, int32_t& Out) { return TryParseInt32(Q.Value, Out); };

  if (P[0].Name == "rp") {
    if (!Int(P[0], F.ReportId)) return 0;
    if (N < 2) return 1;
    const TQueryParam& Q = P[1];
    if (Q.Name.empty() &&
        (Q.Text == "exec" || Q.Text == "getlist" || Q.Text == "sort" || Q.Text == "rpfetch"))
      return 2;
    if (Q.Name == "print") return Int(Q, F.TemplateIndex) ? 2 : 0;
    return 0;
  }
  if (P[0].Name != "fm") return 1; // every other first word is a command of its own
  if (!Int(P[0], F.FormId)) return 0;
  if (N < 2) return 1;

  const TQueryParam& Q2 = P[1];
  if (Q2.Name == "pg") {
    if (!Int(Q2, F.Page) || F.Page < 1) return 0;
    if (N < 3) return 2;
    return IsBare(P[2], "sort") ? 3 : 0;
  }
  // A filter posted without the form it is for reaches its command, which
  // answers that no such form is meant rather than an unknown request.
  if (IsBare(Q2, "sort") || IsBare(Q2, "fltclr") || IsBare(Q2, "fltok")) return 2;
  if (Q2.Name == "flt") {
    if (!Int(Q2, F.FilterFormId)) return 0;
    if (N < 3) return 2;
    return IsBare(P[2], "getlist") || IsBare(P[2], "fltok") ? 3 : 0;
  }
  if (Q2.Name == "fltpr") return Int(Q2, F.FilterPreset) ? 2 : 0;
  if (Q2.Name != "rec") return 0;
  if (!Int(Q2, F.RecId)) return 0;
  // fm=3&rec=7 ends here with position 2 and the command rec; fm=3&rec=7&del goes on to position 3
  // and the command del.
  if (N < 3) return 2;

  const TQueryParam& Q3 = P[2];
  if (Q3.Name == "tbl") {
    if (!Int(Q3, F.TableId)) return 0;
    if (N < 4) return 3;
    if (P[3].Name != "row" || !Int(P[3], F.Row)) return 0;
    if (N < 5) return 4;
    const TQueryParam& Q5 = P[4];
    // A row page shows its sub-form's print templates, so it prints too.
    if (Q5.Name == "print") return Int(Q5, F.TemplateIndex) ? 5 : 0;
    if (OneOf(ComponentGroup, Q5.Name)) return Int(Q5, F.ComponentId) ? 5 : 0;
    return IsBareOneOf(Q5, RowWords) ? 5 : 0;
  }
  if (OneOf(ComponentGroup, Q3.Name)) return Int(Q3, F.ComponentId) ? 3 : 0;
  if (IsBare(Q3, "del") || IsBare(Q3, "formdel") || IsBare(Q3, "post") || IsBare(Q3, "cancel"))
    return 3;
  if (Q3.Name == "print") return Int(Q3, F.TemplateIndex) ? 3 : 0;
  return IsBareOneOf(Q3, RecordWords) ? 3 : 0;
}

} // namespace

bool TryParseInt32(std::string_view S, int32_t& V) {
  if (S.empty()) return false;
  const char* B = S.data();
  const char* E = B + S.size();
  if (*B == '+') ++B; // from_chars takes "-" but not "+"
  if (B == E) return false;
  int32_t R = 0;
  auto [Ptr, Ec] = std::from_chars(B, E, R);
  // Both tests are needed: 12x parses as 12 but stops before the end, and 2147483648 is read to
  // the end but is out of range. V is untouched on failure.
  if (Ec != std::errc() || Ptr != E) return false;
  V = R;
  return true;
}

bool CheckConnectionName(std::string_view Path, std::string& Name) {
  if (Path.empty() || Path.back() != '/') return false;
  // For /Demo/ the inner text is Demo and Name becomes demo. A lone / has no inner text and
  // succeeds with an empty Name.
  std::string_view Inner = Path.size() >= 2 ? Path.substr(1, Path.size() - 2) : std::string_view();
  std::string R;
  for (char C : Inner) {
    bool Ok =
        (C >= '0' && C <= '9') || (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || C == '_';
    if (!Ok) return false;
    R += (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C;
  }
  Name = std::move(R);
  return true;
}

void ParseQuery(TAddressFields& F, const TQueryParams& Params, std::string& Command) {
  Command.clear();
  F.ClearRequestParams();
  if (Params.empty()) return;
  int Pos = ReadGrammar(F, Params);
  // A parameter behind the last one the grammar read spoils the command.
  if (Pos == 0 || static_cast<size_t>(Pos) != Params.size()) return;
  const TQueryParam& P = Params[Pos - 1];
  // A part with a value gives its name, a bare one its text: print=2 yields print, exec yields
  // exec.
  Command = P.Name.empty() ? P.Text : P.Name;
}

std::string StartUrlFromQuery(const TQueryParams& Params) {
  if (Params.empty()) return {};
  const TQueryParam& First = Params[0];
  if (!(First.Name == "fm" || First.Name == "rp" || IsBare(First, "usermon"))) return {};
  // fm=3&rec=7&print=1 is remembered as ?fm=3&rec=7: the page to open is kept, the action on it is
  // not.
  std::string Url = "?" + First.Text;
  if (Params.size() >= 2 && (Params[1].Name == "rec" || Params[1].Name == "flt"))
    Url += "&" + Params[1].Text;
  return Url;
}

bool IsSafeStartUrl(std::string_view Url) {
  if (Url.empty() || Url[0] != '?') return false;
  // The accepted set has no slash, backslash, colon or control character, and no byte outside
  // ASCII. The leading ? passes the loop as well, being in the set.
  for (unsigned char C : Url) {
    bool Ok = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') ||
              std::string_view("-._~?=&%+").find(static_cast<char>(C)) != std::string_view::npos;
    if (!Ok) return false;
  }
  return true;
}

// Only the first two characters decide. A lone / is accepted by its size, before Path[1] would be
// read.
bool IsLocalPath(std::string_view Path) {
  return !Path.empty() && Path[0] == '/' &&
         (Path.size() == 1 || (Path[1] != '/' && Path[1] != '\\'));
}

// 36 is 32 hex digits and four dashes; the same GUID in braces has 38 characters and fails. Length
// and alphabet are tested, not where the dashes stand.
bool IsGuidText(std::string_view S) {
  if (S.size() != 36) return false;
  for (char C : S) {
    bool Ok =
        (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F') || C == '-';
    if (!Ok) return false;
  }
  return true;
}

} // namespace kx
