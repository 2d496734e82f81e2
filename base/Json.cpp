// The JSON writer and the float texts of JSON documents.
#include "base/Json.h"

#include "base/Exceptions.h"
#include "base/FormatSettings.h"
#include "base/SysUtils.h"
#include "base/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kx {

namespace {

// Bytes that cannot be copied into a string literal as they stand: control
// characters, the quote, the backslash, and the start of every multi-byte
// sequence (checked before it is copied).
constexpr auto SpecialBytes = [] {
  struct {
    // Indexed by unsigned byte value, so a caller must cast a char first; a negative char would
    // index outside the table.
    bool Is[256] = {};
  } T;
  for (int C = 0; C < 256; ++C)
    T.Is[C] = C < 0x20 || C == '"' || C == '\\' || C >= 0x80;
  return T;
}();

// General format with "." whatever the process-wide settings say; the
// general format reads nothing else of them.
const TFormatSettings& DotSettings() {
  // Built on the first call and shared afterwards, so the returned reference stays valid while the
  // program runs.
  static const TFormatSettings S = [] {
    TFormatSettings R;
    R.DecimalSeparator = '.';
    R.ThousandSeparator = '\0';
    return R;
  }();
  return S;
}

} // namespace

void AppendJsonQuoted(std::string& Out, std::string_view S) {
  static const char Hex[] = "0123456789abcdef";
  Out += '"';
  const char* Data = S.data();
  const size_t N = S.size();
  size_t Run = 0; // start of the bytes not yet copied
  size_t I = 0;
  while (I < N) {
    const unsigned char C = static_cast<unsigned char>(Data[I]);
    if (!SpecialBytes.Is[C]) {
      ++I;
      continue;
    }
    if (C >= 0x80) {
      // A valid sequence stays in the run; anything else becomes U+FFFD.
      const size_t Start = I;
      const char32_t Cp = DecodeUtf8(S, I);
      // U+FFFD is the error result but also a legal character, so the source bytes decide: a
      // literal EF BF BD stays in the run, a stray FF is replaced.
      if (Cp != 0xFFFD || S.substr(Start, I - Start) == "\xEF\xBF\xBD") continue;
      Out.append(Data + Run, Start - Run);
      Out += "\xEF\xBF\xBD";
      Run = I;
      continue;
    }
    // Copy what precedes the special byte and restart the run after it, so the byte itself is not
    // also copied raw.
    Out.append(Data + Run, I - Run);
    ++I;
    Run = I;
    switch (C) {
    case '"':
      Out += "\\\"";
      break;
    case '\\':
      Out += "\\\\";
      break;
    case '\b':
      Out += "\\b";
      break;
    case '\f':
      Out += "\\f";
      break;
    case '\n':
      Out += "\\n";
      break;
    case '\r':
      Out += "\\r";
      break;
    case '\t':
      Out += "\\t";
      break;
    default: {
      const char U[6] = {'\\', 'u', '0', '0', Hex[C >> 4], Hex[C & 15]};
      Out.append(U, sizeof(U));
    }
    }
  }
  Out.append(Data + Run, N - Run);
  Out += '"';
}

std::string JsonQuote(std::string_view S) {
  std::string R;
  R.reserve(S.size() + 2);
  AppendJsonQuoted(R, S);
  return R;
}

void AppendJsonFloat(std::string& Out, double V, bool PlainFloat) {
  // JSON has no notation for NaN or the infinities.
  if (!std::isfinite(V)) {
    Out += "null";
    return;
  }
  if (PlainFloat) {
    const std::string S = FloatToStr(V, DotSettings());
    // Digits with at most a leading minus would read back as an integer, so they get ".0": 3
    // becomes 3.0, while 2.5 and 1E20 contain other characters and stay as they are.
    bool PlainDigits = !S.empty();
    for (size_t I = 0; I < S.size(); ++I)
      if (!(S[I] >= '0' && S[I] <= '9') && !(I == 0 && S[I] == '-')) PlainDigits = false;
    Out += S;
    if (PlainDigits) Out += ".0";
    return;
  }
  // Pascal's Str form: one digit, ".", 16 digits, "E", sign, three digits.
  char Buf[64];
  // One digit before the point and 16 after it make 17 significant digits, enough to restore any
  // double exactly.
  const char* End = std::to_chars(Buf, Buf + sizeof(Buf), V, std::chars_format::scientific, 16).ptr;
  const char* E = std::find(static_cast<const char*>(Buf), End, 'e');
  if (E == End || End - E < 3) {
    Out.append(Buf, size_t(End - Buf));
    return;
  }
  Out.append(Buf, size_t(E - Buf));
  Out += 'E';
  Out += E[1];
  // to_chars writes at least two exponent digits, so e+00 is padded to E+000, while e-300 needs no
  // zero.
  const size_t Digits = size_t(End - (E + 2));
  if (Digits < 3) Out.append(3 - Digits, '0');
  Out.append(E + 2, End);
}

std::string JsonFloatText(double V, bool PlainFloat) {
  std::string S;
  AppendJsonFloat(S, V, PlainFloat);
  return S;
}

void AppendJsonInt(std::string& Out, int64_t V) {
  // The longest value, the minimum with its sign, takes 20 characters, so the conversion cannot
  // run out of room.
  char Buf[24];
  Out.append(Buf, size_t(std::to_chars(Buf, Buf + sizeof(Buf), V).ptr - Buf));
}

void AppendJsonUInt(std::string& Out, uint64_t V) {
  char Buf[24];
  Out.append(Buf, size_t(std::to_chars(Buf, Buf + sizeof(Buf), V).ptr - Buf));
}

// Runs before a value writes anything. In an array it adds the separator; in an object Key has
// already done so, and the waiting name is used up here.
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
  // Pushed after BeforeValue, which must see the level the object is placed in, not the new one.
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
  // A name still waiting for its value also blocks the end of an object.
  if (FLevels.empty() || FLevels.back().IsObject != IsObject || FAfterKey)
    throw Exception(IsObject ? "JSON writer: no object to end" : "JSON writer: no array to end");
  bool HasItems = FLevels.back().HasItems;
  FLevels.pop_back();
  // Key writes the blank after the opening brace, so an object without members closes as {} in
  // both styles.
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
  // FAfterKey is tested too, so two names in a row are refused.
  if (FLevels.empty() || !FLevels.back().IsObject || FAfterKey)
    throw Exception("JSON writer: member name '" + std::string(Name) + "' outside an object");
  TLevel& L = FLevels.back();
  if (FStyle == jsCompact) {
    if (L.HasItems) FOut += ',';
  } else {
    FOut += L.HasItems ? ", " : " ";
  }
  L.HasItems = true;
  AppendJsonQuoted(FOut, Name);
  FOut += FStyle == jsCompact ? ":" : " : ";
  FAfterKey = true;
  return *this;
}

TJsonWriter& TJsonWriter::String(std::string_view S) {
  BeforeValue();
  AppendJsonQuoted(FOut, S);
  return *this;
}

TJsonWriter& TJsonWriter::Int(int64_t V) {
  BeforeValue();
  AppendJsonInt(FOut, V);
  return *this;
}

TJsonWriter& TJsonWriter::Float(double V, bool PlainFloat) {
  BeforeValue();
  AppendJsonFloat(FOut, V, PlainFloat);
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

// The text goes in unchecked; the caller answers for its being exactly one valid value.
TJsonWriter& TJsonWriter::Raw(std::string_view Json) {
  BeforeValue();
  FOut += Json;
  return *this;
}

} // namespace kx
