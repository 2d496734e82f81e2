/*
 * Encodes and decodes URL text, and splits queries, form bodies and cookie headers into names and
 * values. SplitQuery cuts at "&" and "=" before it decodes, so an escaped "%26" or "%3D" does not
 * split a value; SplitFormFields builds on its result. Cookie values are handed on without
 * decoding.
 */
#include "base/UrlCoding.h"

namespace kx {

namespace {

int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// Decodes "%XY" at S[I]; -1 when not a valid escape.
int EscapeAt(std::string_view S, size_t I) {
  if (I + 2 >= S.size()) return -1;
  int H = HexValue(S[I + 1]), L = HexValue(S[I + 2]);
  if (H < 0 || L < 0) return -1;
  return H * 16 + L;
}

std::string_view TrimBlanks(std::string_view S) {
  while (!S.empty() && (S.front() == ' ' || S.front() == '\t'))
    S.remove_prefix(1);
  while (!S.empty() && (S.back() == ' ' || S.back() == '\t'))
    S.remove_suffix(1);
  return S;
}

} // namespace

std::string FormDecode(std::string_view S) {
  std::string R;
  R.reserve(S.size());
  for (size_t I = 0; I < S.size(); ++I) {
    char C = S[I];
    if (C == '+') {
      R += ' ';
      continue;
    }
    if (C == '%') {
      int V = EscapeAt(S, I);
      // Zero is a valid result, for "%00". On -1 the "%" falls through and is copied as it stands,
      // so "100%" stays "100%".
      if (V >= 0) {
        R += static_cast<char>(V);
        // Passes the two digits. Decoded bytes are not read again: "%2541" gives "%41".
        I += 2;
        continue;
      }
    }
    R += C;
  }
  return R;
}

std::string PercentEncode(std::string_view S, std::string_view Keep) {
  static const char* Hex = "0123456789ABCDEF";
  std::string R;
  for (unsigned char C : S) {
    bool Plain = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') ||
                 C == '-' || C == '.' || C == '_' || C == '~' ||
                 Keep.find(static_cast<char>(C)) != std::string_view::npos;
    if (Plain) {
      R += static_cast<char>(C);
      continue;
    }
    R += '%';
    // C is unsigned, so a byte such as 0xE9 indexes 14 and 9; a signed char could give a negative
    // index.
    R += Hex[C >> 4];
    R += Hex[C & 15];
  }
  return R;
}

// Stricter than PercentEncode about "_" and "~", which are escaped here, but it leaves marks such
// as "!" and "," alone. A blank becomes "%20".
std::string EncodeURLElement(std::string_view S) {
  static const std::string_view Reserved = "\"`#%&+/:;<=>?[\\]^_{|}~@";
  static const char* Hex = "0123456789ABCDEF";
  std::string R;
  for (unsigned char Ch : S) {
    if (Ch < 33 || Ch > 126 || Reserved.find(char(Ch)) != std::string_view::npos) {
      R += '%';
      R += Hex[Ch >> 4];
      R += Hex[Ch & 15];
    } else {
      R += char(Ch);
    }
  }
  return R;
}

TQueryParams SplitQuery(std::string_view Query) {
  TQueryParams R;
  while (!Query.empty()) {
    size_t Amp = Query.find('&');
    std::string_view Part = Query.substr(0, Amp);
    Query = Amp == std::string_view::npos ? std::string_view() : Query.substr(Amp + 1);
    if (Part.empty()) continue;
    TQueryParam P;
    size_t Eq = Part.find('=');
    if (Eq != std::string_view::npos) {
      P.Name = FormDecode(Part.substr(0, Eq));
      P.Value = FormDecode(Part.substr(Eq + 1));
      P.Text = P.Name + "=" + P.Value;
    } else {
      // Name and Value stay empty for a part without "=", which SplitFormFields looks for.
      P.Text = FormDecode(Part);
    }
    R.push_back(std::move(P));
  }
  return R;
}

TFieldList SplitFormFields(std::string_view Body) {
  TFieldList R;
  for (auto& P : SplitQuery(Body)) {
    // The part "x" has just Text and becomes a field "x" with an empty value. The part "=" also
    // has an empty Name and Value, but its Text "=" keeps it an empty pair.
    if (P.Name.empty() && P.Value.empty() && P.Text.find('=') == std::string::npos)
      R.emplace_back(P.Text, std::string());
    else
      R.emplace_back(P.Name, P.Value);
  }
  return R;
}

TFieldList ParseCookieHeader(std::string_view Header) {
  TFieldList R;
  while (!Header.empty()) {
    size_t Semi = Header.find(';');
    std::string_view Part = TrimBlanks(Header.substr(0, Semi));
    Header = Semi == std::string_view::npos ? std::string_view() : Header.substr(Semi + 1);
    if (Part.empty()) continue;
    size_t Eq = Part.find('=');
    std::string_view Name = TrimBlanks(Part.substr(0, Eq));
    std::string_view Value =
        Eq == std::string_view::npos ? std::string_view() : TrimBlanks(Part.substr(Eq + 1));
    // One pair of quotes is taken off; the size test leaves a lone quote as it is.
    if (Value.size() >= 2 && Value.front() == '"' && Value.back() == '"')
      Value = Value.substr(1, Value.size() - 2);
    if (Name.empty()) continue;
    R.emplace_back(std::string(Name), std::string(Value));
  }
  return R;
}

} // namespace kx
