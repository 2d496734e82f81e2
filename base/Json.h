// The JSON text the server writes itself: a small writer that keeps members
// in the order the caller gives them and prints floats exactly as the server
// needs (browsers and script authors depend on both). Parsing is left to
// nlohmann-json.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// The JSON string literal of S, quotes included. Control characters, the
// quote and the backslash are escaped; bytes that are not valid UTF-8 become
// U+FFFD so that the result is always valid JSON.
std::string JsonQuote(std::string_view S);
// The same literal appended to Out, with no text in between.
void AppendJsonQuoted(std::string& Out, std::string_view S);

// The float text of the JSON writer: Pascal's Str form with 17 significant
// digits and a three-digit exponent ("1.5000000000000000E+000"); PlainFloat
// gives the shortest general form with up to 15 significant digits and "." as
// decimal separator, with ".0" added to a whole number written without an
// exponent ("3.0", "2.5", "1E20"). Non-finite values give "null".
std::string JsonFloatText(double V, bool PlainFloat);
void AppendJsonFloat(std::string& Out, double V, bool PlainFloat);
// The decimal text of V appended to Out.
void AppendJsonInt(std::string& Out, int64_t V);
void AppendJsonUInt(std::string& Out, uint64_t V);

// Builds JSON text left to right. Commas are inserted by the writer; the
// caller gives the structure. The default style is the spaced form of the
// JSON library the browsers' scripts were written against:
//   { "code" : 9, "error" : "text" }   [1, 2]
// the compact style leaves out every blank.
class TJsonWriter {
public:
  enum TStyle { jsDefault, jsCompact };
  explicit TJsonWriter(TStyle Style = jsDefault) : FStyle(Style) {}

  TJsonWriter& BeginObject();
  TJsonWriter& EndObject();
  TJsonWriter& BeginArray();
  TJsonWriter& EndArray();
  // The name of the next member of the current object.
  TJsonWriter& Key(std::string_view Name);
  TJsonWriter& String(std::string_view S);
  TJsonWriter& Int(int64_t V);
  TJsonWriter& Float(double V, bool PlainFloat = false);
  TJsonWriter& Bool(bool B);
  TJsonWriter& Null();
  // Inserts already valid JSON text as one value.
  TJsonWriter& Raw(std::string_view Json);

  const std::string& Text() const { return FOut; }

private:
  struct TLevel {
    bool IsObject;
    bool HasItems = false;
  };
  void BeforeValue();
  TJsonWriter& Close(bool IsObject);

  TStyle FStyle;
  std::string FOut;
  std::vector<TLevel> FLevels;
  bool FAfterKey = false;
};

} // namespace kx
