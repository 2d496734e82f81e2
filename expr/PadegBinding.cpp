/*
 * Turns declension and number-spelling requests in UTF-8 into calls of a dynamically loaded C
 * library, and its UTF-16 answers back into UTF-8. A wrapper that needs the library gets the table
 * of function pointers from Api(), picks its pointer through Need() and makes the call inside
 * CallForText(), which owns the output buffer. Gender, case and form are checked after the load
 * and before the call. PadegSex gets a plain number back instead of a text, and PadegF, PadegI and
 * PadegO split the name without the library. The table is shared by all threads: it is filled
 * under LoadLock and stays unchanged once Loaded points to it.
 */
#include "expr/PadegBinding.h"

#include "base/AppPaths.h"
#include "base/Exceptions.h"
#include "base/SysUtils.h"
#include "base/Utf8.h"
#include "expr/ExprMessages.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>

namespace kx {

namespace {

// The entry points as the library exports them (C calling convention).
// Booleans are one byte; the extended values are x87 80-bit floats, which
// the C ABI passes in memory; texts are NUL-terminated UTF-16; the length is
// the buffer's capacity on entry and the result's length on return.
using TBuf = char16_t*;
using TText = const char16_t*;
using TGetFIOPadegFS = int32_t (*)(TText, uint8_t, int32_t, TBuf, int32_t*);
using TGetFIOPadegFSAS = int32_t (*)(TText, int32_t, TBuf, int32_t*);
using TGetIFPadegFS = int32_t (*)(TText, uint8_t, int32_t, TBuf, int32_t*);
using TGetNominativePadeg = int32_t (*)(TText, TBuf, int32_t*);
using TGetAppointmentPadeg = int32_t (*)(TText, int32_t, TBuf, int32_t*);
using TGetFullAppointmentPadeg = int32_t (*)(TText, TText, int32_t, TBuf, int32_t*);
using TGetOfficePadeg = int32_t (*)(TText, int32_t, TBuf, int32_t*);
using TGetSex = int32_t (*)(TText);
using TGetPadegID = uint8_t (*)(TText);
using TSetDictionary = int32_t (*)(TText);
using TDoubleToVerbal = int32_t (*)(TBuf, int32_t*, long double);
using TNumberToString = int32_t (*)(int32_t, int32_t, uint8_t, uint8_t, TBuf, int32_t*,
                                    long double);
using TDeclCurrency = int32_t (*)(int64_t, TText, int32_t, uint32_t, TBuf, int32_t*);
using TDeclNumeral = int32_t (*)(TText, int32_t, int32_t, uint8_t, uint8_t, TBuf, int32_t*);

// A slot is null when the library does not export that name, so take a pointer out through Need()
// before calling it.
struct TPadegApi {
  TGetSex Get_Sex;
  TGetIFPadegFS GetIFPadegFS;
  TGetFIOPadegFSAS GetFIOPadegFSAS;
  TGetFIOPadegFS GetFIOPadegFS;
  TGetNominativePadeg GetNominativePadeg;
  TGetAppointmentPadeg GetAppointmentPadeg;
  TGetFullAppointmentPadeg GetFullAppointmentPadeg;
  TGetOfficePadeg GetOfficePadeg;
  TSetDictionary SetDictionary;
  TDoubleToVerbal DoubleToVerbal;
  TNumberToString NumberToString;
  TDeclCurrency DeclCurrency;
  TDeclNumeral DeclNumeral;
  TGetPadegID GetPadegID;
};

// Serialises the first load only; once Loaded is set, Api() returns before it reaches the lock.
std::mutex LoadLock;
// Published once the handle is held and every entry point is resolved, so a
// reader that sees it sees the whole table.
std::atomic<const TPadegApi*> Loaded{nullptr};

// F is deduced from the slot, so the cast takes the type declared in TPadegApi; nothing checks
// that type against the library, and a wrong alias would corrupt the call. A missing symbol just
// stores null, which keeps the other operations usable.
template <class F>
void Resolve(void* Handle, const char* Name, F& Slot) {
  Slot = reinterpret_cast<F>(dlsym(Handle, Name));
}

const TPadegApi& Api() {
  // The acquire load pairs with the release store below: a thread that sees the pointer also sees
  // the slots written before it.
  if (const TPadegApi* A = Loaded.load(std::memory_order_acquire)) return *A;
  std::lock_guard Guard(LoadLock);
  // Another thread may have finished the load while this one waited for the lock; without this
  // second look the table would be rewritten while others read it.
  if (const TPadegApi* A = Loaded.load(std::memory_order_acquire)) return *A;
  // By absolute path: the library is never searched for elsewhere.
  void* H = dlopen((GetAppDir() + "libPadeg.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  // Loaded is still null here and the guard releases the lock as the exception leaves.
  if (!H) throw Exception(rspadegnotinitialized.Text());
  // Static, because callers keep references to it after the return. The handle is never closed, so
  // the pointers in it stay valid.
  static TPadegApi Table;
  Resolve(H, "Get_Sex", Table.Get_Sex);
  Resolve(H, "GetIFPadegFS", Table.GetIFPadegFS);
  Resolve(H, "GetFIOPadegFSAS", Table.GetFIOPadegFSAS);
  Resolve(H, "GetFIOPadegFS", Table.GetFIOPadegFS);
  Resolve(H, "GetNominativePadeg", Table.GetNominativePadeg);
  Resolve(H, "GetAppointmentPadeg", Table.GetAppointmentPadeg);
  Resolve(H, "GetFullAppointmentPadeg", Table.GetFullAppointmentPadeg);
  Resolve(H, "GetOfficePadeg", Table.GetOfficePadeg);
  Resolve(H, "SetDictionary", Table.SetDictionary);
  Resolve(H, "DoubleToVerbal", Table.DoubleToVerbal);
  Resolve(H, "NumberToString", Table.NumberToString);
  Resolve(H, "DeclCurrency", Table.DeclCurrency);
  Resolve(H, "DeclNumeral", Table.DeclNumeral);
  Resolve(H, "GetPadegID", Table.GetPadegID);
  // Must stay after the last Resolve: an earlier store would let other threads read slots not yet
  // filled.
  Loaded.store(&Table, std::memory_order_release);
  return Table;
}

// The entry point, or the error that names it when the library lacks it.
template <class F>
F Need(F Fn, const char* Name) {
  if (!Fn) throw Exception(Format(rspadegnoentrypoint.Text(), {Name}));
  return Fn;
}

void CheckGender(int32_t Gender) {
  if (Gender < 0 || Gender > 2) throw Exception(rspadeggenderrange.Text());
}
void CheckCase(int32_t Case) {
  if (Case < 1 || Case > 6) throw Exception(rspadegcaserange.Text());
}
void CheckForm(int32_t Form) {
  if (Form < 0 || Form > 3) throw Exception(rspadegformrange.Text());
}

// The library's gender code: the server's 0 (undetermined) is -1, 2 (female) is 0.
int32_t LibraryGender(int32_t Gender) {
  // Codes outside 0 to 2 would also come out as 0, so callers run CheckGender first.
  return Gender == 0 ? -1 : Gender == 1 ? 1 : 0;
}

// Capacities: the texts' length in code units plus the slack the library
// needs for endings; the number calls always get 1000.
constexpr int32_t NumberCapacity = 1000;
// Slack is subtracted from the limit rather than added to Units, so the test itself cannot
// overflow. With a slack of 10, a name of 20 units gives 30, and 2147483637 units is the longest
// text accepted.
int32_t TextCapacity(size_t Units, int32_t Slack) {
  if (Units > size_t(std::numeric_limits<int32_t>::max() - Slack))
    throw EConvertError("The text is too long for the declension library");
  return int32_t(Units) + Slack;
}

// Calls Fn(buffer, &length) with a zeroed buffer of Capacity code units; the
// result is the first length units (clamped to 0 .. Capacity) when the
// status is 0, and empty text for any other status.
template <class Call>
std::string CallForText(int32_t Capacity, Call&& Fn) {
  // One unit more than the library is told of, so a zero still follows a result that fills the
  // whole capacity.
  std::u16string Buf(size_t(Capacity) + 1, u'\0');
  int32_t Len = Capacity;
  if (Fn(Buf.data(), &Len) != 0) return {};
  // The length comes from outside: a negative one would turn into a huge size_t, and one above
  // Capacity would read past the buffer.
  Len = std::clamp(Len, int32_t(0), Capacity);
  return Utf16ToUtf8(std::u16string_view(Buf.data(), size_t(Len)));
}

// Words of a full name: skip characters up to code 32, take the run above
// 32, and drop it and the one character after it from Rest.
std::string_view NextWord(std::string_view& Rest) {
  size_t P = 0;
  // The cast matters: bytes of Cyrillic letters are above 127 and would be negative as signed
  // char, so they would count as blanks.
  while (P < Rest.size() && static_cast<unsigned char>(Rest[P]) <= 32)
    ++P;
  size_t E = P;
  while (E < Rest.size() && static_cast<unsigned char>(Rest[E]) > 32)
    ++E;
  std::string_view W = Rest.substr(P, E - P);
  // At the end of the text E + 1 is one past the size, and remove_prefix must not go beyond it.
  Rest.remove_prefix(std::min(Rest.size(), E + 1));
  return W;
}

// The parts are views into the text that was split, so that text must outlive them.
struct TNameParts {
  std::string_view F, I, O;
};
// The order of the calls is the order of the words, since each call shortens the local view.
// Missing words come out empty, and a fourth or later word is ignored.
TNameParts SplitName(std::string_view FullName) {
  TNameParts N;
  N.F = NextWord(FullName);
  N.I = NextWord(FullName);
  N.O = NextWord(FullName);
  return N;
}

// Takes a whole UTF-8 character, as a Cyrillic letter has two bytes and half of one would be
// invalid text. The minimum covers a sequence cut short at the end of the word.
std::string_view FirstChar(std::string_view W) {
  if (W.empty()) return W;
  return W.substr(0, std::min(W.size(), Utf8CharLen(static_cast<unsigned char>(W[0]))));
}

// "I.O.", or "I." without a patronymic (a lone "." without a first name).
std::string Initials(const TNameParts& N) {
  std::string R(FirstChar(N.I));
  R += '.';
  if (!N.O.empty()) {
    R += FirstChar(N.O);
    R += '.';
  }
  return R;
}

} // namespace

std::string PadegFIO(std::string_view FullName, int32_t Gender, int32_t Case) {
  // Loading comes before the range checks, so without the library the load error is raised even
  // for a bad gender or case.
  const TPadegApi& A = Api();
  CheckGender(Gender);
  CheckCase(Case);
  const std::u16string Name = Utf8ToUtf16(FullName);
  const int32_t Cap = TextCapacity(Name.size(), 10);
  // Gender 0 uses the entry point that has no gender argument; the other one takes a yes/no byte
  // that cannot express "undetermined".
  if (Gender == 0) {
    auto Fn = Need(A.GetFIOPadegFSAS, "GetFIOPadegFSAS");
    return CallForText(Cap, [&](TBuf B, int32_t* L) { return Fn(Name.c_str(), Case, B, L); });
  }
  auto Fn = Need(A.GetFIOPadegFS, "GetFIOPadegFS");
  // Only 1 and 2 get this far, so 0 here means female.
  const uint8_t Male = Gender == 1 ? 1 : 0;
  return CallForText(Cap, [&](TBuf B, int32_t* L) { return Fn(Name.c_str(), Male, Case, B, L); });
}

std::string PadegIF(std::string_view FullName, int32_t Gender, int32_t Case) {
  const TNameParts N = SplitName(FullName);
  // "Иванов Иван Петрович" is passed on as "Иван Иванов"; PadegFIO does the checks and the call.
  return PadegFIO(std::string(N.I) + " " + std::string(N.F), Gender, Case);
}

std::string PadegNominative(std::string_view FullName) {
  auto Fn = Need(Api().GetNominativePadeg, "GetNominativePadeg");
  const std::u16string Name = Utf8ToUtf16(FullName);
  return CallForText(TextCapacity(Name.size(), 10),
                     [&](TBuf B, int32_t* L) { return Fn(Name.c_str(), B, L); });
}

std::string PadegAppointment(std::string_view Post, int32_t Case) {
  const TPadegApi& A = Api();
  CheckCase(Case);
  auto Fn = Need(A.GetAppointmentPadeg, "GetAppointmentPadeg");
  const std::u16string P = Utf8ToUtf16(Post);
  return CallForText(TextCapacity(P.size(), 10),
                     [&](TBuf B, int32_t* L) { return Fn(P.c_str(), Case, B, L); });
}

std::string PadegFullAppointment(std::string_view Post, std::string_view Office, int32_t Case) {
  const TPadegApi& A = Api();
  CheckCase(Case);
  auto Fn = Need(A.GetFullAppointmentPadeg, "GetFullAppointmentPadeg");
  const std::u16string P = Utf8ToUtf16(Post), O = Utf8ToUtf16(Office);
  // Both texts share one buffer, so their lengths are added and the slack is doubled: 8 and 12
  // units give 40.
  return CallForText(TextCapacity(P.size() + O.size(), 20),
                     [&](TBuf B, int32_t* L) { return Fn(P.c_str(), O.c_str(), Case, B, L); });
}

std::string PadegOffice(std::string_view Office, int32_t Case) {
  const TPadegApi& A = Api();
  CheckCase(Case);
  auto Fn = Need(A.GetOfficePadeg, "GetOfficePadeg");
  const std::u16string O = Utf8ToUtf16(Office);
  return CallForText(TextCapacity(O.size(), 10),
                     [&](TBuf B, int32_t* L) { return Fn(O.c_str(), Case, B, L); });
}

int32_t PadegSex(std::string_view FullName) {
  auto Fn = Need(Api().Get_Sex, "Get_Sex");
  // The reverse of LibraryGender: 1 stays 1, 0 becomes 2, and any other answer becomes 0. The
  // temporary UTF-16 text lives until the call has returned.
  switch (Fn(Utf8ToUtf16(FullName).c_str())) {
  case 1:
    return 1;
  case 0:
    return 2;
  default:
    return 0;
  }
}

int32_t PadegID(std::string_view) {
  return 0;
}

std::string PadegFIOBrief(std::string_view FullName, int32_t Gender, int32_t Case) {
  // The full name is declined before it is shortened, because initials alone would give the
  // library no words to work on. Declined must stay a named variable, as the parts in N point into
  // it.
  const std::string Declined = PadegFIO(FullName, Gender, Case);
  const TNameParts N = SplitName(Declined);
  return std::string(N.F) + " " + Initials(N);
}

std::string PadegIOFBrief(std::string_view FullName, int32_t Gender, int32_t Case) {
  const std::string Declined = PadegFIO(FullName, Gender, Case);
  const TNameParts N = SplitName(Declined);
  return Initials(N) + " " + std::string(N.F);
}

std::string PadegF(std::string_view FullName) {
  return std::string(SplitName(FullName).F);
}

std::string PadegI(std::string_view FullName) {
  return std::string(SplitName(FullName).I);
}

std::string PadegO(std::string_view FullName) {
  return std::string(SplitName(FullName).O);
}

std::string PadegMoney(Currency Amount, std::string_view CurrencyName, int32_t Case, int32_t Form) {
  const TPadegApi& A = Api();
  CheckCase(Case);
  CheckForm(Form);
  auto Fn = Need(A.DeclCurrency, "DeclCurrency");
  const std::u16string Cur = Utf8ToUtf16(CurrencyName);
  return CallForText(NumberCapacity, [&](TBuf B, int32_t* L) {
    // The amount goes over as its scaled integer, 12.34 as 123400, so no floating-point rounding
    // comes in.
    return Fn(Amount.Scaled, Cur.c_str(), Case, uint32_t(Form), B, L);
  });
}

std::string PadegNumber(long double Value, int32_t Gender, int32_t Digits, bool Flag1, bool Flag2) {
  const TPadegApi& A = Api();
  CheckGender(Gender);
  auto Fn = Need(A.NumberToString, "NumberToString");
  return CallForText(NumberCapacity, [&](TBuf B, int32_t* L) {
    // Digits is handed over unchecked. Gender is translated to the library's code here, unlike in
    // PadegFIO: 0 goes as -1 and 2 as 0.
    return Fn(LibraryGender(Gender), Digits, Flag1 ? 1 : 0, Flag2 ? 1 : 0, B, L, Value);
  });
}

std::string PadegNumeral(std::string_view Noun, int32_t Case, int32_t Gender, bool Flag1,
                         bool Flag2) {
  const TPadegApi& A = Api();
  CheckCase(Case);
  CheckGender(Gender);
  auto Fn = Need(A.DeclNumeral, "DeclNumeral");
  // Lower-casing is done on the UTF-8 text, before the conversion.
  const std::u16string N = Utf8ToUtf16(Utf8LowerCase(Noun));
  return CallForText(NumberCapacity, [&](TBuf B, int32_t* L) {
    return Fn(N.c_str(), Case, LibraryGender(Gender), Flag1 ? 1 : 0, Flag2 ? 1 : 0, B, L);
  });
}

std::string PadegFraction(long double Value) {
  auto Fn = Need(Api().DoubleToVerbal, "DoubleToVerbal");
  // There is no input text to size the buffer from, hence the fixed capacity.
  return CallForText(NumberCapacity, [&](TBuf B, int32_t* L) { return Fn(B, L, Value); });
}

} // namespace kx
