// UTF-8 text primitives: the three named comparisons (exact, ASCII
// case-insensitive, Utf8CompareText), full Unicode case mapping through ICU,
// character counting and cutting on character boundaries, UTF-16 conversion.
// Text is always std::string holding UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kx {

// --- case mapping (full Unicode mapping; invalid bytes are kept as they are) ---
std::string Utf8LowerCase(std::string_view S);
std::string Utf8UpperCase(std::string_view S);
// One character's own lower-case form (the simple mapping: "İ" gives "i"),
// for code that counts positions in the text and in its lower-cased copy alike.
char32_t Utf8LowerChar(char32_t Cp);
// ASCII-only mapping, for keywords, identifiers and protocol text.
std::string AsciiLowerCase(std::string_view S);
std::string AsciiUpperCase(std::string_view S);

// --- comparisons ---
// Both texts lower-cased with the full Unicode mapping; then byte order up to
// the first difference, where the two differing characters are ordered by code
// point; a prefix is smaller. Result -1, 0 or 1. The comparison of names.
int Utf8CompareText(std::string_view S1, std::string_view S2);
// The same order without case folding, clamped to -1, 0, 1.
int Utf8CompareStr(std::string_view S1, std::string_view S2);
bool Utf8SameText(std::string_view S1, std::string_view S2);
// ASCII case-insensitive (Pascal's CompareText / SameText).
int AsciiCompareText(std::string_view S1, std::string_view S2);
bool SameText(std::string_view S1, std::string_view S2);

// --- characters ---
// Length of the UTF-8 sequence that starts with byte C (1 for invalid bytes).
size_t Utf8CharLen(unsigned char C);
size_t Utf8Length(std::string_view S); // characters (invalid bytes count one each)
// Byte offset of character Index (0-based); S.size() when past the end.
size_t Utf8CharToByte(std::string_view S, size_t Index);
// Characters [Start, Start + Count) with 1-based Start, as LazUtils' UTF8Copy.
std::string Utf8Copy(std::string_view S, size_t Start, size_t Count);
// The longest prefix of at most MaxBytes bytes that ends on a character boundary.
std::string_view Utf8TruncateBytes(std::string_view S, size_t MaxBytes);
bool IsValidUtf8(std::string_view S);
// S as text that may stand anywhere as part of one line of UTF-8 (a log
// line, a message naming what a client sent): each byte that is not part of
// a valid UTF-8 character and each ASCII control character becomes an
// escape (CR "\r", LF "\n", any other "\xNN" in upper-case hex), and so
// does each C1 control and U+2028/U+2029 ("\u0085", "\u2028"); the rest is
// kept, a backslash of the text included.
std::string EscapedText(std::string_view S);
// S with each control character (C0, DEL and the C1 range U+0080-U+009F)
// and each byte that is not part of a valid UTF-8 character replaced by
// Repl: a name that may go into a header field or a file name whole.
std::string ReplaceControlChars(std::string_view S, char Repl = '_');
// Appends the UTF-8 encoding of code point Cp.
void AppendUtf8(std::string& Out, char32_t Cp);
// Decodes one code point at Pos and advances Pos; invalid bytes give U+FFFD.
char32_t DecodeUtf8(std::string_view S, size_t& Pos);

std::u16string Utf8ToUtf16(std::string_view S);
std::string Utf16ToUtf8(std::u16string_view S);

// --- trimming and simple helpers (ASCII blanks and control characters <= ' ') ---
std::string_view Trim(std::string_view S);
std::string_view TrimLeft(std::string_view S);
std::string_view TrimRight(std::string_view S);
bool StartsText(std::string_view Prefix, std::string_view S); // ASCII case-insensitive
bool EndsText(std::string_view Suffix, std::string_view S);
// Replaces every non-overlapping occurrence left to right, never rescanning.
std::string StringReplaceAll(std::string_view S, std::string_view From, std::string_view To);

} // namespace kx
