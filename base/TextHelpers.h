// Free helpers every layer calls: escaping and unescaping for XML attributes,
// HTML, SQL literals, URLs and the builder's list encodings; splitting;
// reading numbers, dates and times typed in the browser; rounding; random
// GUIDs; the HTML text of an exception for error pages. All are pure
// functions of their arguments and the process-wide format settings, except
// CreateGUIDString (random) and SkipBOM (moves a stream).
#pragma once

#include "base/Messages.h"
#include "base/Variant.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TStringList;

KX_RESOURCESTRING(rsexceptionmsg, "%sException class: %s");
KX_RESOURCESTRING(rsiifnulldetect,
                  " A null is detected. Verify that all operands of the logical expression have a "
                  "specific values (not empty). To ensure a certain value, use function NZ or an "
                  "additional null check. See also function NULL.");
KX_RESOURCESTRING(rsiifparamnotlogic, "The type of the result of evaluating a logical expression "
                                      "is not a logical type (true or false).");

// --- escaping (each replacement is case-sensitive, left to right, never rescanned) ---
std::string StrToXml(std::string_view S); // & " < >  (the apostrophe stays)
std::string XmlToStr(std::string_view S); // &amp; first, then &quot; &lt; &gr; &gt;
std::string StrToXmlKeepEntities(std::string_view S);
std::string XmlToStrKeepEntities(std::string_view S);
std::string NewLineToBr(std::string_view S);       // LF -> "<br>"
std::string EscapeSQuotes(std::string_view S);     // ' -> ''
std::string UnescapeSemicolon(std::string_view S); // "#59" -> ";"
std::string UnescapeListValue(std::string_view S); // "&00A6" -> "|", then "&003B" -> ";"
// HTML text: & " < > escaped; with Br each CR gives "<br>" (an LF right after
// a run of CRs is skipped) and a lone LF gives "<br>"; with NbSp each blank
// gives "&nbsp;".
std::string StrToHtml(std::string_view S, bool Br = false, bool NbSp = false);
// Typed text for a page that is still being filled: StrToHtml, and "[" as
// "&#91;", so that a value such as "[content]" never takes a template's
// placeholder (the browser shows the same character).
std::string StrToPageText(std::string_view S, bool Br = false);
// "%XX" becomes the byte XX; a "%" without two hex digits after it is
// dropped; "+" stays "+".
std::string DecodeURLElement(std::string_view S);

// --- exceptions on error pages ---
// The scripting layer installs a hook that recognises its script exceptions
// and gives their text; it answers nullopt for any other exception.
using TScriptErrorTextHook = std::function<std::optional<std::string>(const std::exception&)>;
void SetScriptErrorTextHook(TScriptErrorTextHook Hook); // an empty hook removes it
// The plain text the hook gives for E; nullopt when no hook knows E.
std::optional<std::string> ScriptErrorText(const std::exception& E);
// Message's text formatted with Args; its English default when a
// translation's text does not fit them (a broken translation must not
// hide the error it was to report).
std::string FormatMessage(const TResourceString& Message, const TVariantArray& Args);
// HTML text of E: the script error text when the hook knows E, else
// rsexceptionmsg with the message + two LF and the class name. Both may
// quote typed values, so the message and the script text are HTML-escaped;
// then every LF becomes "<br>".
std::string GetExceptionText(const std::exception& E);

// --- splitting ---
// Clears List, then (for a non-empty S) adds the pieces between occurrences
// of Delim, empty pieces and the piece after the last delimiter included.
// An empty Delim gives S as one piece.
void SplitString(std::string_view S, std::string_view Delim, TStringList& List);
// Prefix is S without its trailing digits (the first character always stays);
// N their value, 0 when none or when they do not fit 32 bits.
void SplitTrailingNumber(std::string_view S, std::string& Prefix, int32_t& N);

// --- conversion ---
std::string Bool2Str(bool B);      // "1" / "0"
bool Str2Bool(std::string_view S); // true exactly for "1"
// Browser input with the process-wide settings: the first blank of S stands
// for the decimal separator (so "3 5" and "3,5" read 3.5, "3.5" is rejected).
bool TryTextToFloat(std::string_view S, double& V);
// Every blank stands for the date separator; short date format.
bool TryTextToDate(std::string_view S, TDateTime& V);
// Every blank stands for the time separator.
bool TryTextToTime(std::string_view S, TDateTime& V);

// Rounds to Digits decimals (Digits < 0: to a multiple of 10^-Digits); exact
// halves go away from zero; -0 becomes 0. Digits is clamped to -37..37.
double RoundTo(double Value, int Digits);
// The decimal text of E truncated toward zero, with "0" put in front until
// it is N characters long (the zeros go before a minus sign).
std::string FillZeros(double E, int N);
// The Boolean of IIF's condition: a Null condition raises rsiifnulldetect, a
// condition that is not Boolean raises rsiifparamnotlogic (kx::Exception).
bool IIFChoice(const Variant& Cond);
// V1 when Cond is true, V2 when false; IIFChoice's errors.
Variant IIF(const Variant& Cond, const Variant& V1, const Variant& V2);

// A new random GUID in its 36-character upper-case form without braces, from
// the cryptographic random source (browser ids depend on it being unguessable).
// Raises kx::Exception when the random source fails.
std::string CreateGUIDString();

// When the stream holds more than 3 bytes and is at position 0, leaves it at
// 3 after a UTF-8 byte-order mark, else at 0. Otherwise does nothing.
void SkipBOM(std::istream& Stream);

// Frees every object a pointer list holds, then empties it.
template <class T>
void ClearList(std::vector<std::unique_ptr<T>>& List) {
  List.clear();
}

} // namespace kx
