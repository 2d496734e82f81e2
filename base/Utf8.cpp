/*
 * Compares, case-maps, counts, cuts, escapes and converts UTF-8 text. Case mapping takes a byte
 * loop for pure ASCII and goes to ICU otherwise; the name comparison folds both texts that way and
 * then orders them by code point. Counting and cutting step through a text with SeqLen, while
 * decoding, validation and escaping rely on ICU's U8_NEXT, which moves on over broken input too.
 * The only state kept between calls is one ICU case map per thread. Functions that return a
 * string_view hand back a part of the caller's text, so that text must outlive the result.
 */
#include "base/Utf8.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

namespace kx {

namespace {

// ICU's case map object is not thread-safe to share for writing, but its
// mapping calls are const: one per thread avoids any lock.
UCaseMap* CaseMap() {
  // Built on the thread's first call and closed when the thread ends, so the raw pointer returned
  // below must stay on this thread.
  thread_local std::unique_ptr<UCaseMap, void (*)(UCaseMap*)> Map = [] {
    UErrorCode Err = U_ZERO_ERROR;
    return std::unique_ptr<UCaseMap, void (*)(UCaseMap*)>(ucasemap_open("", 0, &Err),
                                                          ucasemap_close);
  }();
  return Map.get();
}

// Bytes from 0x80 up pass unchanged, so this may run over multi-byte characters without damaging
// them.
char AsciiLower(char C) {
  return (C >= 'A' && C <= 'Z') ? char(C + 32) : C;
}
char AsciiUpper(char C) {
  return (C >= 'a' && C <= 'z') ? char(C - 32) : C;
}

bool IsAscii(std::string_view S) {
  return std::all_of(S.begin(), S.end(),
                     [](char C) { return static_cast<unsigned char>(C) < 0x80; });
}

std::string MapCase(std::string_view S, bool Lower) {
  if (S.empty()) return {};
  // ASCII-only text needs no ICU round trip; it is by far the common case.
  if (IsAscii(S)) {
    std::string R(S);
    for (char& C : R)
      C = Lower ? AsciiLower(C) : AsciiUpper(C);
    return R;
  }
  // The full mapping can change the byte length, so the result goes to a separate buffer and not
  // back over the input.
  auto Fn = Lower ? ucasemap_utf8ToLower : ucasemap_utf8ToUpper;
  std::string Out(S.size() + 8, '\0');
  // Two attempts are enough because an overflow reports the length needed. Ten "ΐ" are 20 bytes
  // and get a buffer of 28, but their upper case takes 60; the second attempt has 61.
  for (int Attempt = 0; Attempt < 2; ++Attempt) {
    // Reset for each attempt: ICU functions do nothing when they are entered with an error code
    // already set.
    UErrorCode Err = U_ZERO_ERROR;
    int32_t N = Fn(CaseMap(), Out.data(), int32_t(Out.size()), S.data(), int32_t(S.size()), &Err);
    if (Err == U_BUFFER_OVERFLOW_ERROR) {
      Out.assign(size_t(N) + 1, '\0');
      continue;
    }
    // A failed mapping gives the text back unmapped; callers get no sign of it.
    if (U_FAILURE(Err)) return std::string(S);
    Out.resize(size_t(N));
    return Out;
  }
  return std::string(S);
}

int Sign(int V) {
  return (V > 0) - (V < 0);
}

// Orders two texts by bytes up to the first difference; there the differing
// characters are compared by code point (the same order as UTF-16 for the
// BMP, which is what names of designs use).
int CompareUtf8(std::string_view A, std::string_view B) {
  size_t N = std::min(A.size(), B.size());
  size_t I = 0;
  while (I < N && A[I] == B[I])
    ++I;
  // No difference within the common length: the shorter text, being a prefix, is the smaller one.
  if (I == N) return A.size() < B.size() ? -1 : (A.size() > B.size() ? 1 : 0);
  // Step back to the start of the character holding the first difference.
  size_t Start = I;
  while (Start > 0 && (static_cast<unsigned char>(A[Start]) & 0xC0) == 0x80)
    --Start;
  size_t PA = Start, PB = Start;
  char32_t CA = DecodeUtf8(A, PA), CB = DecodeUtf8(B, PB);
  if (CA != CB) return CA < CB ? -1 : 1;
  // Different bytes can decode to the same code point when both are invalid and read as U+FFFD;
  // the byte order then keeps unequal texts from comparing as 0.
  return static_cast<unsigned char>(A[I]) < static_cast<unsigned char>(B[I]) ? -1 : 1;
}

bool IsBlank(char C) {
  // The cast matters where char is signed: bytes from 0x80 up would be negative there, count as
  // blanks, and trimming would eat into non-ASCII characters.
  return static_cast<unsigned char>(C) <= ' ';
}

} // namespace

std::string Utf8LowerCase(std::string_view S) {
  return MapCase(S, true);
}
std::string Utf8UpperCase(std::string_view S) {
  return MapCase(S, false);
}

char32_t Utf8LowerChar(char32_t Cp) {
  if (Cp < 0x80) return char32_t(AsciiLower(char(Cp)));
  // One code point in, one out, unlike Utf8LowerCase, whose full mapping may turn one character
  // into several.
  return char32_t(u_tolower(UChar32(Cp)));
}

std::string AsciiLowerCase(std::string_view S) {
  std::string R(S);
  for (char& C : R)
    C = AsciiLower(C);
  return R;
}

std::string AsciiUpperCase(std::string_view S) {
  std::string R(S);
  for (char& C : R)
    C = AsciiUpper(C);
  return R;
}

int Utf8CompareText(std::string_view S1, std::string_view S2) {
  return CompareUtf8(Utf8LowerCase(S1), Utf8LowerCase(S2));
}

int Utf8CompareStr(std::string_view S1, std::string_view S2) {
  return CompareUtf8(S1, S2);
}

bool Utf8SameText(std::string_view S1, std::string_view S2) {
  // Byte-equal texts are settled here without folding either of them.
  if (S1 == S2) return true;
  return Utf8LowerCase(S1) == Utf8LowerCase(S2);
}

int AsciiCompareText(std::string_view S1, std::string_view S2) {
  size_t N = std::min(S1.size(), S2.size());
  for (size_t I = 0; I < N; ++I) {
    unsigned char A = static_cast<unsigned char>(AsciiLower(S1[I]));
    unsigned char B = static_cast<unsigned char>(AsciiLower(S2[I]));
    if (A != B) return A < B ? -1 : 1;
  }
  // Reached when the common part matches: "abc" against "ABCD" gives 0 - 1, so -1.
  return Sign(int(S1.size() > S2.size()) - int(S1.size() < S2.size()));
}

bool SameText(std::string_view S1, std::string_view S2) {
  // ASCII folding never changes a length, so texts of different size are told apart without
  // reading them.
  return S1.size() == S2.size() && AsciiCompareText(S1, S2) == 0;
}

// Looks at the lead bits alone; whether the following bytes exist and fit is for the caller to
// check, as SeqLen does. A stray continuation byte (80 to BF) falls through to the last return.
size_t Utf8CharLen(unsigned char C) {
  if (C < 0x80) return 1;
  if ((C & 0xE0) == 0xC0) return 2;
  if ((C & 0xF0) == 0xE0) return 3;
  if ((C & 0xF8) == 0xF0) return 4;
  return 1;
}

namespace {
// Length of the valid sequence at Pos, or 1 for an invalid or cut one.
size_t SeqLen(std::string_view S, size_t Pos) {
  // Pos must lie inside S. The result is at least 1 and never reaches past the end, which is what
  // lets the loops below finish and cut without further checks.
  size_t L = Utf8CharLen(static_cast<unsigned char>(S[Pos]));
  if (L == 1 || Pos + L > S.size()) return 1;
  for (size_t K = 1; K < L; ++K)
    if ((static_cast<unsigned char>(S[Pos + K]) & 0xC0) != 0x80) return 1;
  return L;
}
} // namespace

size_t Utf8Length(std::string_view S) {
  size_t N = 0;
  for (size_t P = 0; P < S.size(); P += SeqLen(S, P))
    ++N;
  return N;
}

// Walks from the start, so the cost grows with Index. In "aéb" index 2 gives 1 + 2 = 3, the offset
// of "b".
size_t Utf8CharToByte(std::string_view S, size_t Index) {
  size_t P = 0;
  while (Index > 0 && P < S.size()) {
    P += SeqLen(S, P);
    --Index;
  }
  return std::min(P, S.size());
}

// A Start of 0 counts as 1, which also keeps Start - 1 from wrapping. Utf8Copy("aéb", 2, 1) has B
// = 1 and E = 3 and returns "é"; a Count beyond the end takes the rest.
std::string Utf8Copy(std::string_view S, size_t Start, size_t Count) {
  if (Start < 1) Start = 1;
  size_t B = Utf8CharToByte(S, Start - 1);
  size_t E = B;
  while (Count > 0 && E < S.size()) {
    E += SeqLen(S, E);
    --Count;
  }
  return std::string(S.substr(B, E - B));
}

std::string_view Utf8TruncateBytes(std::string_view S, size_t MaxBytes) {
  if (S.size() <= MaxBytes) return S;
  size_t P = 0;
  while (P < S.size()) {
    size_t L = SeqLen(S, P);
    // A character that would cross the limit is left out whole: "aé" with MaxBytes 2 stops at P =
    // 1, since 1 + 2 is more than 2, and gives "a".
    if (P + L > MaxBytes) break;
    P += L;
  }
  return S.substr(0, P);
}

bool IsValidUtf8(std::string_view S) {
  size_t P = 0;
  while (P < S.size()) {
    int32_t I = int32_t(P);
    UChar32 C;
    U8_NEXT(reinterpret_cast<const uint8_t*>(S.data()), I, int32_t(S.size()), C);
    // U8_NEXT sets a negative C for an ill-formed sequence. An empty text never gets here and is
    // valid.
    if (C < 0) return false;
    P = size_t(I);
  }
  return true;
}

std::string EscapedText(std::string_view S) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string R;
  R.reserve(S.size());
  auto Escape = [&](unsigned char B) {
    if (B == '\r') {
      R += "\\r";
    } else if (B == '\n') {
      R += "\\n";
    } else {
      R += "\\x";
      R += Hex[B >> 4];
      R += Hex[B & 15];
    }
  };
  size_t P = 0;
  while (P < S.size()) {
    const auto B = static_cast<unsigned char>(S[P]);
    // ASCII is handled without decoding; from here on B is at least 0x80.
    if (B < 0x80) {
      if (B < 0x20 || B == 0x7F)
        Escape(B);
      else
        R += char(B);
      ++P;
      continue;
    }
    int32_t I = int32_t(P);
    UChar32 C;
    U8_NEXT(reinterpret_cast<const uint8_t*>(S.data()), I, int32_t(S.size()), C);
    if ((C >= 0x80 && C <= 0x9F) || C == 0x2028 || C == 0x2029) {
      // C1 controls (NEL among them) and the line and paragraph
      // separators end a line for some readers of a log (a terminal, an
      // editor, a JSON or JavaScript viewer): a client's text could forge
      // a line of its own.
      R += "\\u";
      // Four hex digits suffice, as the largest code point that comes here is U+2029. U+0085
      // yields the digits 0, 0, 8, 5.
      for (int Shift = 12; Shift >= 0; Shift -= 4)
        R += Hex[(C >> Shift) & 15];
    } else if (C >= 0) {
      R.append(S.substr(P, size_t(I) - P));
    } else {
      for (size_t J = P; J < size_t(I); ++J)
        Escape(static_cast<unsigned char>(S[J]));
    }
    P = size_t(I);
  }
  return R;
}

// Repl goes in as a single byte, so it must be ASCII for the result to stay UTF-8. A two-byte
// control such as U+0085 becomes one Repl, but a broken sequence gives one per byte.
std::string ReplaceControlChars(std::string_view S, char Repl) {
  std::string R;
  R.reserve(S.size());
  size_t P = 0;
  while (P < S.size()) {
    int32_t I = int32_t(P);
    UChar32 C;
    U8_NEXT(reinterpret_cast<const uint8_t*>(S.data()), I, int32_t(S.size()), C);
    if (C < 0) {
      R.append(size_t(I) - P, Repl); // each byte of the broken sequence
    } else if (C < 0x20 || (C >= 0x7F && C <= 0x9F)) {
      R += Repl;
    } else {
      R.append(S.substr(P, size_t(I) - P));
    }
    P = size_t(I);
  }
  return R;
}

// U+20AC takes the three-byte branch: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C give E2 82 AC.
void AppendUtf8(std::string& Out, char32_t Cp) {
  if (Cp < 0x80) {
    Out += char(Cp);
  } else if (Cp < 0x800) {
    Out += char(0xC0 | (Cp >> 6));
    Out += char(0x80 | (Cp & 0x3F));
  } else if (Cp < 0x10000) {
    Out += char(0xE0 | (Cp >> 12));
    Out += char(0x80 | ((Cp >> 6) & 0x3F));
    Out += char(0x80 | (Cp & 0x3F));
  } else if (Cp < 0x110000) {
    Out += char(0xF0 | (Cp >> 18));
    Out += char(0x80 | ((Cp >> 12) & 0x3F));
    Out += char(0x80 | ((Cp >> 6) & 0x3F));
    Out += char(0x80 | (Cp & 0x3F));
  } else {
    // Values beyond Unicode become U+FFFD; the call nests once, as that value fits the three-byte
    // branch.
    AppendUtf8(Out, 0xFFFD);
  }
}

char32_t DecodeUtf8(std::string_view S, size_t& Pos) {
  // At the end the result is 0 and Pos stays put. A NUL character also gives 0, so loops must test
  // Pos and not the result.
  if (Pos >= S.size()) return 0;
  int32_t I = int32_t(Pos);
  UChar32 C;
  U8_NEXT(reinterpret_cast<const uint8_t*>(S.data()), I, int32_t(S.size()), C);
  Pos = size_t(I);
  return C < 0 ? char32_t(0xFFFD) : char32_t(C);
}

std::u16string Utf8ToUtf16(std::string_view S) {
  std::u16string R;
  R.reserve(S.size());
  size_t P = 0;
  while (P < S.size()) {
    char32_t C = DecodeUtf8(S, P);
    if (C >= 0x10000) {
      // Above the BMP a surrogate pair is needed: U+1F600 leaves 0xF600, whose upper ten bits 0x3D
      // give D83D and lower ten 0x200 give DE00.
      C -= 0x10000;
      R += char16_t(0xD800 + (C >> 10));
      R += char16_t(0xDC00 + (C & 0x3FF));
    } else {
      R += char16_t(C);
    }
  }
  return R;
}

std::string Utf16ToUtf8(std::u16string_view S) {
  std::string R;
  R.reserve(S.size());
  for (size_t I = 0; I < S.size(); ++I) {
    char32_t C = S[I];
    // The bounds test comes before S[I + 1] is read. A high surrogate counts as half of a pair
    // only if a low one follows; any other surrogate becomes U+FFFD below.
    if (C >= 0xD800 && C < 0xDC00 && I + 1 < S.size() && S[I + 1] >= 0xDC00 && S[I + 1] < 0xE000) {
      C = 0x10000 + ((C - 0xD800) << 10) + (S[I + 1] - 0xDC00);
      ++I;
    } else if (C >= 0xD800 && C < 0xE000) {
      C = 0xFFFD;
    }
    AppendUtf8(R, C);
  }
  return R;
}

std::string_view TrimLeft(std::string_view S) {
  size_t B = 0;
  while (B < S.size() && IsBlank(S[B]))
    ++B;
  return S.substr(B);
}

std::string_view TrimRight(std::string_view S) {
  size_t E = S.size();
  while (E > 0 && IsBlank(S[E - 1]))
    --E;
  return S.substr(0, E);
}

std::string_view Trim(std::string_view S) {
  return TrimRight(TrimLeft(S));
}

bool StartsText(std::string_view Prefix, std::string_view S) {
  return S.size() >= Prefix.size() && SameText(S.substr(0, Prefix.size()), Prefix);
}

bool EndsText(std::string_view Suffix, std::string_view S) {
  // The size test must come first, because the unsigned subtraction would wrap for a suffix longer
  // than S.
  return S.size() >= Suffix.size() && SameText(S.substr(S.size() - Suffix.size()), Suffix);
}

std::string StringReplaceAll(std::string_view S, std::string_view From, std::string_view To) {
  // An empty From would be found at P again and again without P moving, and the loop would never
  // end.
  if (From.empty()) return std::string(S);
  std::string R;
  R.reserve(S.size());
  size_t P = 0;
  while (true) {
    size_t F = S.find(From, P);
    if (F == std::string_view::npos) break;
    R.append(S.substr(P, F - P));
    R.append(To);
    // The search goes on behind the match in S, so inserted text is never searched: "aaa" with
    // "aa" to "b" gives "ba".
    P = F + From.size();
  }
  R.append(S.substr(P));
  return R;
}

} // namespace kx
