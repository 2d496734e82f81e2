// The JSON writer and the float texts of JSON documents.
#include "base/Json.h"

#include "base/Exceptions.h"
#include "base/FormatSettings.h"
#include "base/SysUtils.h"
#include "base/Utf8.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace kx {

std::string JsonQuote(std::string_view S) {
  static const char Hex[] = "0123456789abcdef";
  std::string R;
  R.reserve(S.size() + 2);
  R += '"';
  size_t I = 0;
  while (I < S.size()) {
    unsigned char C = static_cast<unsigned char>(S[I]);
    if (C >= 0x80) {
      // Copy a valid sequence as it is; anything else becomes U+FFFD.
      size_t Start = I;
      char32_t Cp = DecodeUtf8(S, I);
      if (Cp == 0xFFFD && S.substr(Start, I - Start) != "\xEF\xBF\xBD")
        R += "\xEF\xBF\xBD";
      else
        R.append(S.substr(Start, I - Start));
      continue;
    }
    ++I;
    switch (C) {
    case '"':
      R += "\\\"";
      break;
    case '\\':
      R += "\\\\";
      break;
    case '\b':
      R += "\\b";
      break;
    case '\f':
      R += "\\f";
      break;
    case '\n':
      R += "\\n";
      break;
    case '\r':
      R += "\\r";
      break;
    case '\t':
      R += "\\t";
      break;
    default:
      if (C < 0x20) {
        R += "\\u00";
        R += Hex[C >> 4];
        R += Hex[C & 15];
      } else {
        R += char(C);
      }
    }
  }
  R += '"';
  return R;
}

std::string JsonFloatText(double V, bool PlainFloat) {
  if (!std::isfinite(V)) return "null";
  if (PlainFloat) {
    TFormatSettings FS = *DefaultFormatSettings();
    FS.DecimalSeparator = '.';
    FS.ThousandSeparator = '\0';
    std::string S = FloatToStr(V, FS);
    bool PlainDigits = !S.empty();
    for (size_t I = 0; I < S.size(); ++I)
      if (!(S[I] >= '0' && S[I] <= '9') && !(I == 0 && S[I] == '-')) PlainDigits = false;
    if (PlainDigits) S += ".0";
    return S;
  }
  // Pascal's Str form: one digit, ".", 16 digits, "E", sign, three digits.
  char Buf[64];
  auto Res = std::to_chars(Buf, Buf + sizeof(Buf), V, std::chars_format::scientific, 16);
  std::string S(Buf, Res.ptr);
  size_t E = S.find('e');
  if (E == std::string::npos) return S;
  std::string Mantissa = S.substr(0, E);
  char Sign = S[E + 1];
  int Exp = std::atoi(S.c_str() + E + 2);
  char ExpBuf[16];
  auto ER = std::to_chars(ExpBuf, ExpBuf + sizeof(ExpBuf), Exp);
  std::string Digits(ExpBuf, ER.ptr);
  while (Digits.size() < 3)
    Digits.insert(Digits.begin(), '0');
  return Mantissa + "E" + Sign + Digits;
}

void TJsonWriter::BeforeValue() {
  if (FLevels.empty()) {
    if (!FOut.empty()) throw Exception("JSON writer: a second top-level value");
    return;
  }
  TLevel& L = FLevels.back();
  if (L.IsObject) {
    if (!FAfterKey) throw Exception("JSON writer: an object member without a name");
    FAfterKey = false;
    return;
  }
  if (L.HasItems) FOut += FStyle == jsCompact ? "," : ", ";
  L.HasItems = true;
}

TJsonWriter& TJsonWriter::BeginObject() {
  BeforeValue();
  FOut += '{';
  FLevels.push_back(TLevel{true});
  return *this;
}

TJsonWriter& TJsonWriter::BeginArray() {
  BeforeValue();
  FOut += '[';
  FLevels.push_back(TLevel{false});
  return *this;
}

TJsonWriter& TJsonWriter::Close(bool IsObject) {
  if (FLevels.empty() || FLevels.back().IsObject != IsObject || FAfterKey)
    throw Exception(IsObject ? "JSON writer: no object to end" : "JSON writer: no array to end");
  bool HasItems = FLevels.back().HasItems;
  FLevels.pop_back();
  if (IsObject)
    FOut += HasItems && FStyle != jsCompact ? " }" : "}";
  else
    FOut += ']';
  return *this;
}

TJsonWriter& TJsonWriter::EndObject() {
  return Close(true);
}

TJsonWriter& TJsonWriter::EndArray() {
  return Close(false);
}

TJsonWriter& TJsonWriter::Key(std::string_view Name) {
  if (FLevels.empty() || !FLevels.back().IsObject || FAfterKey)
    throw Exception("JSON writer: member name '" + std::string(Name) + "' outside an object");
  TLevel& L = FLevels.back();
  if (FStyle == jsCompact) {
    if (L.HasItems) FOut += ',';
  } else {
    FOut += L.HasItems ? ", " : " ";
  }
  L.HasItems = true;
  FOut += JsonQuote(Name);
  FOut += FStyle == jsCompact ? ":" : " : ";
  FAfterKey = true;
  return *this;
}

TJsonWriter& TJsonWriter::String(std::string_view S) {
  BeforeValue();
  FOut += JsonQuote(S);
  return *this;
}

TJsonWriter& TJsonWriter::Int(int64_t V) {
  BeforeValue();
  FOut += std::to_string(V);
  return *this;
}

TJsonWriter& TJsonWriter::Float(double V, bool PlainFloat) {
  BeforeValue();
  FOut += JsonFloatText(V, PlainFloat);
  return *this;
}

TJsonWriter& TJsonWriter::Bool(bool B) {
  BeforeValue();
  FOut += B ? "true" : "false";
  return *this;
}

TJsonWriter& TJsonWriter::Null() {
  BeforeValue();
  FOut += "null";
  return *this;
}

TJsonWriter& TJsonWriter::Raw(std::string_view Json) {
  BeforeValue();
  FOut += Json;
  return *this;
}

} // namespace kx
