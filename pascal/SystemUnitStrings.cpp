// Text routines of the system unit. Strings are bytes of UTF-8 with 1-based
// positions, as in the rest of the engine: Copy, Pos and friends count bytes,
// while the Ansi* case mappings and comparisons work on whole characters.
#include "pascal/SystemUnitParts.h"

#include "pascal/ExprNodes.h"

#include "base/SysUtils.h"
#include "base/Utf8.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace kx::pascal::sysunit {

namespace {

// Code points of a text with the byte offset each starts at; a byte that is
// not valid UTF-8 stands for itself (above the Unicode range), so it matches
// only the same byte.
struct Folded {
  std::vector<char32_t> Cp;
  std::vector<size_t> Offset; // one more than Cp: the end of the text
};

// Decodes one character per round, with DecodeUtf8 moving Pos past it, and folds each to exactly
// one code point. That one-to-one mapping lets an index in Cp lead back to a byte of the unfolded
// text; it also means a sharp s does not match "ss".
Folded FoldCase(std::string_view S) {
  Folded F;
  for (size_t Pos = 0; Pos < S.size();) {
    size_t Start = Pos;
    char32_t C = DecodeUtf8(S, Pos);
    // U+FFFD is ambiguous: the decoder answers it for bad bytes, but the text may also really
    // contain it, as EF BF BD. Only the first case is remapped, so a stray byte E9 becomes
    // 0x1100E9, which no real character can equal.
    if (C == 0xFFFD && S.substr(Start, Pos - Start) != "\xEF\xBF\xBD")
      C = 0x110000 + static_cast<unsigned char>(S[Start]);
    else
      C = char32_t(u_foldCase(UChar32(C), U_FOLD_CASE_DEFAULT));
    F.Cp.push_back(C);
    F.Offset.push_back(Start);
  }
  // The closing offset gives a match that ends on the last character an end to look up. For an
  // ASCII letter followed by a two-byte one, Offset is 0, 1, 3 while Cp has two entries.
  F.Offset.push_back(S.size());
  return F;
}

// Delphi's StringReplace: the first occurrence or all of them, left to right
// without rescanning the replacement; with IgnoreCase the search compares
// case-folded characters and the replacement goes in as given. A result that
// outgrows Max bytes fails before it is built.
std::string Replace(std::string_view S, std::string_view Old, std::string_view New, bool All,
                    bool IgnoreCase, size_t Max) {
  // An empty pattern would match everywhere without moving forward, so both searches below would
  // loop forever.
  if (Old.empty()) return std::string(S);
  std::string Out;
  auto Grow = [&](std::string_view Part) {
    // The subtraction yields the room left and cannot wrap, since Out.size() is capped at Max
    // first. With Max 10 and 8 bytes in Out, a part of 2 fits and one of 3 is refused.
    if (Part.size() > Max - std::min(Max, Out.size()))
      throw EOutOfMemory("Out of memory: string too long");
    Out.append(Part);
  };
  if (!IgnoreCase) {
    // From is the first byte not yet copied or searched. Replacing all "aa" by "b" in "aaa"
    // matches at 0, moves From to 2, finds nothing more and appends the tail "a", giving "ba".
    size_t From = 0;
    for (;;) {
      size_t P = S.find(Old, From);
      if (P == std::string_view::npos) break;
      Grow(S.substr(From, P - From));
      Grow(New);
      From = P + Old.size();
      if (!All) break;
    }
    // Without any match From is still 0, so this copies the whole text, under the same length
    // check.
    Grow(S.substr(From));
    return Out;
  }
  // Only the comparison uses folded characters; the bytes copied come from S, so text outside the
  // matches keeps its case. Replacing "ab" by "-" in "xAb" matches at character 1 and gives "x-".
  Folded FS = FoldCase(S), FO = FoldCase(Old);
  size_t N = FS.Cp.size(), M = FO.Cp.size();
  size_t Copied = 0; // bytes of S already in Out
  // Written as a sum because N - M is unsigned and would wrap for a pattern longer than the text.
  // The bound also keeps std::equal, which reads M entries from I, inside FS.Cp.
  for (size_t I = 0; I + M <= N;) {
    if (!std::equal(FO.Cp.begin(), FO.Cp.end(), FS.Cp.begin() + std::ptrdiff_t(I))) {
      ++I;
      continue;
    }
    Grow(S.substr(Copied, FS.Offset[I] - Copied));
    Grow(New);
    Copied = FS.Offset[I + M];
    I += M;
    if (!All) break;
  }
  Grow(S.substr(Copied));
  return Out;
}

// Bytes from 0x80 up pass unchanged, which keeps multi-byte UTF-8 sequences intact.
unsigned char UpAscii(unsigned char C) {
  return C >= 'a' && C <= 'z' ? static_cast<unsigned char>(C - 32) : C;
}

// The difference of the first differing bytes, else of the lengths, as
// Pascal's CompareStr and CompareText (which upper-cases ASCII letters) answer.
int CompareBytes(std::string_view A, std::string_view B, bool IgnoreCase) {
  size_t N = std::min(A.size(), B.size());
  for (size_t I = 0; I < N; ++I) {
    // Plain char may be signed; without the casts bytes from 0x80 up could sort before ASCII.
    unsigned char X = static_cast<unsigned char>(A[I]), Y = static_cast<unsigned char>(B[I]);
    if (IgnoreCase) {
      X = UpAscii(X);
      Y = UpAscii(Y);
    }
    if (X != Y) return int(X) - int(Y);
  }
  // With the common part equal the shorter text comes first, answered as -1 or 1 whatever the gap:
  // "ab" against "abcde" gives -1.
  if (A.size() == B.size()) return 0;
  return A.size() < B.size() ? -1 : 1;
}

// Doubles each Q inside the text, so it's becomes 'it''s' with a single quote as Q. An empty text
// gives just the two quotes.
std::string Quote(std::string_view S, char Q) {
  std::string R(1, Q);
  for (char C : S) {
    R += C;
    if (C == Q) R += Q;
  }
  R += Q;
  return R;
}

std::string Pad(HostCall& C, const std::string& S, int64_t Len, char Fill, bool Left) {
  // Padding never shortens. Returning here for a small or negative Len also keeps the unsigned
  // subtraction below from wrapping.
  if (Len <= int64_t(S.size())) return S;
  // Must come before the fill is allocated, so an oversized Len is refused without claiming the
  // memory.
  CheckLength(C, uint64_t(Len));
  std::string F(size_t(Len) - S.size(), Fill);
  return Left ? F + S : S + F;
}

// Count bytes of S from 1-based Start, clamped to the text as Copy does.
std::string Sub(const std::string& S, int64_t Start, int64_t Count) {
  int64_t L = int64_t(S.size());
  // Moving Start up does not reduce Count: Start -1 with Count 3 on "hello" gives "hel".
  if (Start < 1) Start = 1;
  if (Start > L || Count <= 0) return {};
  // Comparing Count with the bytes left avoids adding Start and Count, which could overflow. Start
  // 4 and Count 10 on "hello" leave min(10, 2) bytes, "lo".
  return S.substr(size_t(Start - 1), size_t(std::min(Count, L - Start + 1)));
}

} // namespace

// Each lambda reads its arguments by zero-based position, so reordering the parameters in a header
// means changing the indexes in its lambda too.
void AddStrings(Decls& D) {
  Fn(D, "function AnsiUpperCase(const S: String): String",
     [](HostCall& C) { RetStr(C, Utf8UpperCase(Str(C, 0))); });
  Fn(D, "function AnsiLowerCase(const S: String): String",
     [](HostCall& C) { RetStr(C, Utf8LowerCase(Str(C, 0))); });
  Fn(D, "function UpCase(C: Char): Char",
     [](HostCall& C) { RetInt(C, UpAscii(static_cast<unsigned char>(Int(C, 0)))); });
  Fn(D, "function TrimLeft(const S: String): String",
     [](HostCall& C) { RetStr(C, std::string(TrimLeft(Str(C, 0)))); });
  Fn(D, "function TrimRight(const S: String): String",
     [](HostCall& C) { RetStr(C, std::string(TrimRight(Str(C, 0)))); });

  // The order matters: StringReplace tests bit 0 for rfReplaceAll and bit 1 for rfIgnoreCase.
  Ty(D, "TReplaceFlag", "(rfReplaceAll, rfIgnoreCase)");
  Ty(D, "TReplaceFlags", "set of TReplaceFlag");
  Fn(D,
     "function StringReplace(const S, OldPattern, NewPattern: String; Flags: TReplaceFlags): "
     "String",
     [](HostCall& C) {
       const std::bitset<256>& Flags = SetBits(C.Arg(3));
       RetStr(C, Replace(Str(C, 0), Str(C, 1), Str(C, 2), Flags.test(0), Flags.test(1),
                         C.Run.Limits().MaxStringLength));
     });

  Fn(D, "function CompareStr(const S1, S2: String): Integer",
     [](HostCall& C) { RetInt(C, CompareBytes(Str(C, 0), Str(C, 1), false)); });
  Fn(D, "function CompareText(const S1, S2: String): Integer",
     [](HostCall& C) { RetInt(C, CompareBytes(Str(C, 0), Str(C, 1), true)); });
  Fn(D, "function SameStr(const S1, S2: String): Boolean",
     [](HostCall& C) { RetBool(C, Str(C, 0) == Str(C, 1)); });
  Fn(D, "function SameText(const S1, S2: String): Boolean",
     [](HostCall& C) { RetBool(C, SameText(Str(C, 0), Str(C, 1))); });
  Fn(D, "function AnsiCompareStr(const S1, S2: String): Integer",
     [](HostCall& C) { RetInt(C, Utf8CompareStr(Str(C, 0), Str(C, 1))); });
  Fn(D, "function AnsiCompareText(const S1, S2: String): Integer",
     [](HostCall& C) { RetInt(C, Utf8CompareText(Str(C, 0), Str(C, 1))); });
  // A plain byte comparison, as in SameStr: no Unicode normalisation, so an accented letter and
  // its base letter plus combining mark differ.
  Fn(D, "function AnsiSameStr(const S1, S2: String): Boolean",
     [](HostCall& C) { RetBool(C, Str(C, 0) == Str(C, 1)); });
  Fn(D, "function AnsiSameText(const S1, S2: String): Boolean",
     [](HostCall& C) { RetBool(C, Utf8SameText(Str(C, 0), Str(C, 1))); });

  Fn(D, "function QuotedStr(const S: String): String",
     [](HostCall& C) { RetStr(C, Quote(Str(C, 0), '\'')); });
  Fn(D, "function AnsiQuotedStr(const S: String; Quote: Char): String",
     [](HostCall& C) { RetStr(C, Quote(Str(C, 0), char(Int(C, 1)))); });
  // A negative value goes in as its 64-bit two's complement pattern, -1 as sixteen F digits.
  Fn(D, "function IntToHex(Value: Int64; Digits: Integer): String",
     [](HostCall& C) { RetStr(C, IntToHex(uint64_t(Int(C, 0)), int(Int(C, 1)))); });
  Fn(D, "function Format(const Fmt: String; const Args: array of const): String", [](HostCall& C) {
    TVariantArray Args;
    // Runs parallel to Args, one flag per argument, so both must grow together in the loop.
    std::vector<bool> Int32;
    if (const AggObj* O = AggOf(C.Arg(1))) {
      Args.reserve(O->E.size());
      for (const Value& E : O->E) {
        Args.push_back(VariantOf(E));
        Int32.push_back(IsInt32Arg(E));
      }
    }
    std::string R = Format(Str(C, 0), Args, Int32);
    CheckLength(C, R.size());
    RetStr(C, std::move(R));
  });

  Fn(D, "function PosEx(const SubStr, S: String; Offset: Integer = 1): Integer", [](HostCall& C) {
    const std::string &Sub = Str(C, 0), &S = Str(C, 1);
    int64_t Off = Int(C, 2);
    // An empty SubStr answers 0, as does an offset outside the text; the check also keeps Off - 1
    // from going negative.
    if (Sub.empty() || Off < 1 || Off > int64_t(S.size())) return RetInt(C, 0);
    // The answer counts from the start of S, not from Offset: "a" in "banana" from 3 searches from
    // index 2, finds index 3 and returns 4.
    size_t P = S.find(Sub, size_t(Off - 1));
    RetInt(C, P == std::string::npos ? 0 : int64_t(P + 1));
  });
  Fn(D, "function LastDelimiter(const Delimiters, S: String): Integer", [](HostCall& C) {
    // Delimiters is a set of single bytes, not a substring: "/." in "a/b.c" finds the dot at index
    // 3 and returns 4.
    size_t P = Str(C, 1).find_last_of(Str(C, 0));
    RetInt(C, P == std::string::npos ? 0 : int64_t(P + 1));
  });
  Fn(D, "function LeftStr(const S: String; Count: Integer): String",
     [](HostCall& C) { RetStr(C, Sub(Str(C, 0), 1, Int(C, 1))); });
  Fn(D, "function RightStr(const S: String; Count: Integer): String", [](HostCall& C) {
    const std::string& S = Str(C, 0);
    // The clamp keeps the subtraction below from wrapping: a negative Count gives the empty text,
    // one too large the whole text.
    int64_t N = std::clamp<int64_t>(Int(C, 1), 0, int64_t(S.size()));
    RetStr(C, S.substr(S.size() - size_t(N)));
  });
  Fn(D, "function MidStr(const S: String; Start, Count: Integer): String",
     [](HostCall& C) { RetStr(C, Sub(Str(C, 0), Int(C, 1), Int(C, 2))); });
  Fn(D, "function DupeString(const S: String; Count: Integer): String", [](HostCall& C) {
    const std::string& S = Str(C, 0);
    int64_t N = Int(C, 1);
    if (N <= 0 || S.empty()) return RetStr(C, "");
    // Dividing avoids the overflow that multiplying N by the size could bring. The empty text was
    // returned above, so the divisor is not zero. With a limit of 10 and 3 bytes, 3 copies pass
    // and 4 are refused, UINT64_MAX standing for a length over the limit.
    if (uint64_t(N) > C.Run.Limits().MaxStringLength / S.size()) CheckLength(C, UINT64_MAX);
    std::string R;
    R.reserve(S.size() * size_t(N));
    for (int64_t I = 0; I < N; ++I)
      R += S;
    RetStr(C, std::move(R));
  });
  Fn(D, "function PadL(const S: String; Len: Integer): String",
     [](HostCall& C) { RetStr(C, Pad(C, Str(C, 0), Int(C, 1), ' ', true)); });
  Fn(D, "function PadR(const S: String; Len: Integer): String",
     [](HostCall& C) { RetStr(C, Pad(C, Str(C, 0), Int(C, 1), ' ', false)); });
  Fn(D, "function PadZ(const S: String; Len: Integer): String",
     [](HostCall& C) { RetStr(C, Pad(C, Str(C, 0), Int(C, 1), '0', true)); });
  Fn(D, "function Replicate(C: Char; Count: Integer): String", [](HostCall& C) {
    // A negative count must become 0 before the unsigned casts, which would turn it into a huge
    // length.
    int64_t N = std::max<int64_t>(Int(C, 1), 0);
    CheckLength(C, uint64_t(N));
    RetStr(C, std::string(size_t(N), char(Int(C, 0))));
  });
  Fn(D, "function StrGet(var S: String; Index: Integer): Char", [](HostCall& C) {
    const std::string& S = Str(C, 0);
    int64_t I = Int(C, 1);
    if (I < 1 || I > int64_t(S.size())) RaiseRange("String", I);
    // Without the unsigned cast a byte from 0x80 up could come back as a negative character code.
    RetInt(C, static_cast<unsigned char>(S[size_t(I - 1)]));
  });
  Fn(D, "procedure StrSet(C: Char; Index: Integer; var S: String)", [](HostCall& C) {
    int64_t I = Int(C, 1);
    // The index is checked through the read-only accessor first, so a bad one raises before
    // MutableStr is asked for a writable text.
    if (I < 1 || I > int64_t(Str(C, 2).size())) RaiseRange("String", I);
    MutableStr(C.Arg(2))[size_t(I - 1)] = char(Int(C, 0));
  });
}

} // namespace kx::pascal::sysunit
