// The global functions of the script API: dates, UTF-8 text, files and
// folders, numbers, date arithmetic, strings, hashes and encodings, Variants,
// format settings and a few server services. Routines the engine already has
// under the same name are declared again here so that every module binds the
// declaration scripts are documented with.
#include "script/ScriptApi.h"
#include "script/ScriptApiHelpers.h"
#include "script/ScriptStringList.h"

#include "base/AppPaths.h"
#include "base/DateUtils.h"
#include "base/FormatSettings.h"
#include "base/Formats.h"
#include "base/ShellExecute.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "base/UrlCoding.h"
#include "base/Utf8.h"
#include "expr/ExprCalendar.h"
#include "expr/SumToWords.h"
#include "model/KxComponent.h"
#include "model/KxGrids.h"
#include "pascal/SystemUnit.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <unicode/ucnv.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace kx {

using namespace api;
namespace fs = std::filesystem;

namespace {

// The engine's own binding of a routine of that name.
HostFn EngineRoutine(std::string_view Name) {
  // An entry's text looks like "function Power(base, ...": the name lies between the first blank
  // and the next character that is no letter, digit or underscore. Names are compared without
  // regard to case, as Pascal does, and the first match wins. Entries that are not functions, or
  // that hold no blank, are passed over.
  for (const pascal::SystemDecl& D : pascal::SystemUnitDecls()) {
    if (D.K != pascal::SystemDecl::Function) continue;
    const size_t Blank = D.Text.find(' ');
    if (Blank == std::string::npos) continue;
    size_t End = Blank + 1;
    while (End < D.Text.size() && (std::isalnum((unsigned char)D.Text[End]) || D.Text[End] == '_'))
      ++End;
    if (SameText(std::string_view(D.Text).substr(Blank + 1, End - Blank - 1), Name)) return D.Fn;
  }
  // Reached while the API is being declared, so a misspelt name in a Rebind header stops the
  // set-up at once and does not wait for a script to call the routine.
  throw Exception(std::string("The script engine has no routine ") + std::string(Name));
}

// Declares Header bound to the engine's routine of the same name.
void Rebind(pascal::Compiler& C, const std::string& Header) {
  // The header needs exactly one blank between the keyword and the name. In "function
  // IntToHex(Value..." the blank is at 8 and End stops at the "(" at 17, which leaves the eight
  // characters "IntToHex".
  const size_t Blank = Header.find(' ');
  size_t End = Blank + 1;
  while (End < Header.size() && (std::isalnum((unsigned char)Header[End]) || Header[End] == '_'))
    ++End;
  C.DeclareFunction(Header, EngineRoutine(Header.substr(Blank + 1, End - Blank - 1)));
}

void ResultVariant(HostCall& H, const Variant& V) {
  H.SetResult(V);
}

// ---- UTF-8 text ----

// The byte offset of character Index (0-based), clamped to the text.
size_t CharOffset(const std::string& S, int64_t Index) {
  // Tested while the index is still signed: as a size_t, -1 would become a huge number and point
  // to the end of the text and not to its start.
  if (Index <= 0) return 0;
  return Utf8CharToByte(S, size_t(Index));
}

// Searches by bytes but takes and returns 1-based character positions, with 0 for "not found".
// Looking for "b" in "äbcb" from position 3 starts at byte 3, since "ä" takes two bytes. The match
// is at byte 4, and the three characters before it give the result 4. An empty search text, or a
// start before the first or after the last character, also gives 0.
int64_t Utf8PosFrom(const std::string& Search, const std::string& In, int64_t StartPos) {
  if (Search.empty() || StartPos < 1) return 0;
  const size_t From = CharOffset(In, StartPos - 1);
  if (From >= In.size()) return 0;
  const size_t At = In.find(Search, From);
  if (At == std::string::npos) return 0;
  return int64_t(Utf8Length(std::string_view(In).substr(0, At))) + 1;
}

// Bits of the script set TReplaceFlags: an element's position in the set gives its bit, so the
// first flag is 1 and the second is 2.
constexpr uint64_t rfReplaceAll = 1, rfIgnoreCase = 2;

// Goes through the text once, trying the pattern at each character start. Inserted text goes to
// Out and is not searched again, so replacing "a" by "aa" comes to an end. An empty pattern
// returns the text unchanged, as it would match everywhere.
std::string Utf8Replace(const std::string& S, const std::string& Old, const std::string& New,
                        uint64_t Flags) {
  if (Old.empty()) return S;
  const bool IgnoreCase = Flags & rfIgnoreCase;
  const std::string Pattern = IgnoreCase ? Utf8LowerCase(Old) : Old;
  const size_t PatternChars = Utf8Length(Old);
  std::string Out;
  size_t Pos = 0;
  bool Done = false;
  while (Pos < S.size()) {
    if (!Done) {
      bool Match;
      size_t MatchEnd = Pos;
      if (IgnoreCase) {
        // The candidate is cut by number of characters and not by the byte length of Old, because
        // a letter's upper and lower case forms can differ in bytes. Both sides are then compared
        // in lower case.
        MatchEnd = Pos + Utf8CharToByte(std::string_view(S).substr(Pos), PatternChars);
        Match = Utf8LowerCase(std::string_view(S).substr(Pos, MatchEnd - Pos)) == Pattern;
      } else {
        Match = S.compare(Pos, Old.size(), Old) == 0;
        MatchEnd = Pos + Old.size();
      }
      if (Match) {
        Out += New;
        Pos = MatchEnd;
        // Without rfReplaceAll only the first match counts; from then on the loop just copies what
        // is left.
        if (!(Flags & rfReplaceAll)) Done = true;
        continue;
      }
    }
    // Copies a whole character so that the next comparison starts on a character boundary. The
    // length is held to what is left in case the last character is cut short, and to at least 1 so
    // that the loop moves on at any byte.
    const size_t Len = std::min(Utf8CharLen((unsigned char)S[Pos]), S.size() - Pos);
    Out.append(S, Pos, std::max<size_t>(Len, 1));
    Pos += std::max<size_t>(Len, 1);
  }
  return Out;
}

// The single-byte code page of the system is the locale's codeset; UTF-8
// and plain ASCII need no conversion.
std::string LocaleCodeset() {
  // nl_langinfo answers for the locale the process has set at the moment of the call, so the
  // result is asked for afresh and not stored.
  const char* Set = nl_langinfo(CODESET);
  return Set ? Set : "";
}

// True when the text can be passed on unchanged. An empty name counts too, since it gives ICU no
// code page to work with. "ANSI_X3.4-1968" is what glibc calls ASCII in the plain C locale.
bool CodesetIsIdentity(const std::string& Set) {
  return Set.empty() || SameText(Set, "UTF-8") || SameText(Set, "UTF8") ||
         SameText(Set, "ANSI_X3.4-1968") || SameText(Set, "ASCII") || SameText(Set, "US-ASCII");
}

// Lets both conversions below return early: plain ASCII text needs no call to ICU. The loop
// variable is unsigned because a signed char would make bytes above 127 negative and the test
// would miss them.
bool IsAscii(const std::string& S) {
  for (unsigned char Ch : S)
    if (Ch > 127) return false;
  return true;
}

// Converts in one call into a buffer of four bytes for each input byte plus four to spare, so that
// even a one-byte character that becomes a long UTF-8 sequence fits. The string is then cut to the
// length ICU reports. A failure, such as an unknown code page name, becomes EConvertError.
std::string ConvertCodeset(const std::string& S, const char* To, const char* From) {
  UErrorCode Err = U_ZERO_ERROR;
  std::string Out(S.size() * 4 + 4, '\0');
  const int32_t N =
      ucnv_convert(To, From, Out.data(), int32_t(Out.size()), S.data(), int32_t(S.size()), &Err);
  if (U_FAILURE(Err)) throw EConvertError("Cannot convert the text between code pages");
  Out.resize(size_t(N));
  return Out;
}

// The counterpart of Utf8ToWinCP. Both read the codeset from the locale, so a text survives the
// way there and back only if the locale stays the same in between.
std::string WinCPToUtf8(const std::string& S) {
  const std::string Set = LocaleCodeset();
  if (IsAscii(S) || CodesetIsIdentity(Set)) return S;
  return ConvertCodeset(S, "UTF-8", Set.c_str());
}

std::string Utf8ToWinCP(const std::string& S) {
  const std::string Set = LocaleCodeset();
  if (IsAscii(S) || CodesetIsIdentity(Set)) return S;
  return ConvertCodeset(S, Set.c_str(), "UTF-8");
}

// Positions and lengths in these routines count characters from 1, as Pascal strings do, and are
// turned into byte offsets on the way in. Parameters declared var are changed by assigning to the
// argument slot.
void DeclareUtf8(pascal::Compiler& C) {
  C.DeclareFunction("function UTF8Length(const s: string): LongInt;",
                    [](HostCall& H) { ResultInt(H, int64_t(Utf8Length(StrArg(H, 0)))); });
  C.DeclareFunction(
      "function UTF8Pos(const SearchForText, SearchInText: string; StartPos: LongInt): LongInt;",
      [](HostCall& H) { ResultInt(H, Utf8PosFrom(StrArg(H, 0), StrArg(H, 1), IntArg(H, 2))); });
  C.DeclareFunction(
      "function UTF8Copy(const s: string; StartCharIndex, CharCount: LongInt): string",
      [](HostCall& H) {
        // A start below 1 is treated as 1, without shortening the count. A count of zero or less
        // gives an empty text, and it has to be caught before the cast to size_t makes it huge.
        const int64_t Start = std::max<int64_t>(IntArg(H, 1), 1);
        const int64_t Count = IntArg(H, 2);
        ResultStr(H, Count <= 0 ? std::string()
                                : Utf8Copy(StrArg(H, 0), size_t(Start), size_t(Count)));
      });
  C.DeclareFunction(
      "procedure UTF8Delete(var s: String; StartCharIndex, CharCount: LongInt)", [](HostCall& H) {
        // Unlike UTF8Copy, a start below 1 deletes nothing. For "abcdef" with start 2 and count 3,
        // A is 1 and B is 4, which leaves "a" and "ef". The count is measured from A onwards, so
        // one that is too large removes the rest of the text.
        const std::string S = StrArg(H, 0);
        const int64_t Start = IntArg(H, 1), Count = IntArg(H, 2);
        if (Start < 1 || Count <= 0) return;
        const size_t A = CharOffset(S, Start - 1);
        if (A >= S.size()) return;
        const size_t B = A + Utf8CharToByte(std::string_view(S).substr(A), size_t(Count));
        H.Arg(0) = MakeStr(S.substr(0, A) + S.substr(B));
      });
  C.DeclareFunction(
      "procedure UTF8Insert(const source: String; var s: string; StartCharIndex: LongInt);",
      [](HostCall& H) {
        // A start below 1 inserts at the front, and one past the end appends, since the offset is
        // clamped to the text. The source is argument 0 and the changed text argument 1, so the
        // result goes to slot 1.
        const std::string Src = StrArg(H, 0), S = StrArg(H, 1);
        const size_t At = CharOffset(S, std::max<int64_t>(IntArg(H, 2), 1) - 1);
        H.Arg(1) = MakeStr(S.substr(0, At) + Src + S.substr(std::min(At, S.size())));
      });
  C.DeclareFunction("function UTF8StringReplace(const S, OldPattern, NewPattern: String; Flags: "
                    "TReplaceFlags): String;",
                    [](HostCall& H) {
                      ResultStr(
                          H, Utf8Replace(StrArg(H, 0), StrArg(H, 1), StrArg(H, 2), SetArg(H, 3)));
                    });
  C.DeclareFunction("function UTF8LowerCase(const AInStr: string): string;",
                    [](HostCall& H) { ResultStr(H, Utf8LowerCase(StrArg(H, 0))); });
  C.DeclareFunction("function UTF8UpperCase(const AInStr: string): string;",
                    [](HostCall& H) { ResultStr(H, Utf8UpperCase(StrArg(H, 0))); });
  C.DeclareFunction("function UTF8CompareStr(const S1, S2: string): LongInt;",
                    [](HostCall& H) { ResultInt(H, Utf8CompareStr(StrArg(H, 0), StrArg(H, 1))); });
  C.DeclareFunction("function Utf8CompareText(const S1, S2: string): LongInt",
                    [](HostCall& H) { ResultInt(H, Utf8CompareText(StrArg(H, 0), StrArg(H, 1))); });
  C.DeclareFunction("function WinCPToUtf8(const s: String): String",
                    [](HostCall& H) { ResultStr(H, WinCPToUtf8(StrArg(H, 0))); });
  C.DeclareFunction("function Utf8ToWinCP(const s: String) : String",
                    [](HostCall& H) { ResultStr(H, Utf8ToWinCP(StrArg(H, 0))); });
  // Strings are UTF-8 throughout, so both directions keep the text.
  C.DeclareFunction("function UTF8ToUTF16(const S: AnsiString): UnicodeString",
                    [](HostCall& H) { ResultStr(H, StrArg(H, 0)); });
  C.DeclareFunction("function UTF16ToUTF8(const S: UnicodeString): AnsiString",
                    [](HostCall& H) { ResultStr(H, StrArg(H, 0)); });
}

// ---- files and folders ----

constexpr int64_t faReadOnly = 1, faHidden = 2, faSysFile = 4, faDirectory = 16, faArchive = 32,
                  faSymLink = 1024;

// File dates are Unix seconds in a LongInt: a moment outside that range is
// refused instead of wrapping to another date.
int64_t DateTimeToFileDate(TDateTime D) {
  // Stops infinity and NaN before they are split into calendar fields, where they would have no
  // meaning.
  if (!std::isfinite(D)) throw EConvertError("Invalid file date");
  int Y, Mo, Dd, H, Mi, S, Ms;
  DecodeDateTime(D, Y, Mo, Dd, H, Mi, S, Ms);
  std::tm T{};
  T.tm_year = Y - 1900;
  T.tm_mon = Mo - 1;
  T.tm_mday = Dd;
  T.tm_hour = H;
  T.tm_min = Mi;
  T.tm_sec = S;
  // A negative tm_isdst leaves it to mktime to find out whether daylight saving time applies on
  // that day; 0 would shift summer times by an hour.
  T.tm_isdst = -1;
  // mktime returns -1 on failure, but -1 is also a real moment, the second before 1970 in UTC.
  // Clearing errno first lets the next test tell the two apart.
  errno = 0;
  const time_t Secs = mktime(&T);
  if ((Secs == time_t(-1) && errno) || Secs < INT32_MIN || Secs > INT32_MAX)
    throw EConvertError("The date " + FormatDateTime("yyyy-mm-dd hh:nn:ss", D) +
                        " is outside the range of file dates");
  return int64_t(Secs);
}

// The reverse of DateTimeToFileDate, through local time as well. The tm fields count years from
// 1900 and months from 0, hence the two corrections. The seconds are held to 59 because a tm may
// hold 60 for a leap second, which a TDateTime cannot express.
TDateTime FileDateToDateTime(int64_t FileDate) {
  const time_t Secs = time_t(FileDate);
  std::tm T{};
  if (!localtime_r(&Secs, &T)) throw EConvertError("Invalid file date");
  return EncodeDateTime(T.tm_year + 1900, T.tm_mon + 1, T.tm_mday, T.tm_hour, T.tm_min,
                        std::min(T.tm_sec, 59), 0);
}

// Gives the modification time as Unix seconds, ready for FileDateToDateTime. A missing file or a
// folder gives -1. stat follows links, so a link reports the age of its target.
int64_t FileAge(const std::string& Name) {
  struct stat St {};
  if (stat(Name.c_str(), &St) != 0 || S_ISDIR(St.st_mode)) return -1;
  return int64_t(St.st_mtime);
}

// Builds the attribute bits from what POSIX knows. lstat looks at the name itself first, so that a
// link can be recognised; for a link, stat then replaces the data with that of its target. A link
// whose target cannot be read returns faSymLink alone, and a name that does not exist gives -1.
int64_t FileGetAttr(const std::string& Name) {
  struct stat St {};
  if (lstat(Name.c_str(), &St) != 0) return -1;
  int64_t A = 0;
  if (S_ISLNK(St.st_mode)) {
    A |= faSymLink;
    if (stat(Name.c_str(), &St) != 0) return A;
  }
  if (S_ISDIR(St.st_mode))
    A |= faDirectory;
  else if (!S_ISREG(St.st_mode))
    A |= faSysFile;
  const std::string Base = fs::path(Name).filename().string();
  // By Unix custom a leading dot hides a file; "." and ".." are folder references and are left
  // out.
  if (!Base.empty() && Base[0] == '.' && Base != "." && Base != "..") A |= faHidden;
  // Asks whether this process may write to the file, which can differ from what the permission
  // bits alone suggest.
  if (access(Name.c_str(), W_OK) != 0) A |= faReadOnly;
  // Faarchive stands for "a plain file with nothing special", so an existing file does not return
  // 0.
  if (!A) A = faArchive;
  return A;
}

// Only the read-only bit maps onto a POSIX file: it clears or restores the
// owner's write permission.
int64_t FileSetAttr(const std::string& Name, int64_t Attr) {
  struct stat St {};
  if (stat(Name.c_str(), &St) != 0) return -1;
  // Keeps the permission and special bits and drops the file type, which chmod does not take.
  // Setting read-only removes write permission for owner, group and others, while clearing it
  // gives it back to the owner only: 0664 becomes 0444 and then 0644.
  mode_t Mode = St.st_mode & 07777;
  Mode = (Attr & faReadOnly) ? (Mode & ~mode_t(0222)) : (Mode | S_IWUSR);
  return chmod(Name.c_str(), Mode) == 0 ? 0 : -1;
}

// Sets access and modification time to the same second. Returns 0 on success and otherwise the
// errno value, unlike FileSetAttr, which reports failure as -1.
int64_t FileSetDate(const std::string& Name, int64_t Age) {
  struct utimbuf T {};
  T.actime = time_t(Age);
  T.modtime = time_t(Age);
  return utime(Name.c_str(), &T) == 0 ? 0 : errno;
}

// The bits follow the order of TCopyFileFlag as declared in DeclareGlobalConstants: element 0 is
// bit 1, element 1 is 2 and element 2 is 4. Reordering the script type would change what each flag
// does here.
constexpr uint64_t cffOverwriteFile = 1, cffCreateDestDirectory = 2, cffPreserveTime = 4;

// Failures come back as false and not as exceptions. The source must be a regular file, an
// existing target needs cffOverwriteFile, and a missing target folder needs
// cffCreateDestDirectory. These checks run before the copy, so a refused call leaves the target
// untouched.
bool CopyFileWith(const std::string& Src, const std::string& Dest, uint64_t Flags) {
  std::error_code Ec;
  if (!fs::is_regular_file(Src, Ec)) return false;
  if (fs::exists(Dest, Ec) && !(Flags & cffOverwriteFile)) return false;
  const fs::path Dir = fs::path(Dest).parent_path();
  if (!Dir.empty() && !fs::is_directory(Dir, Ec)) {
    if (!(Flags & cffCreateDestDirectory)) return false;
    fs::create_directories(Dir, Ec);
    if (Ec) return false;
  }
  // Overwriting is allowed here because the case of an existing target without the flag has
  // already returned false.
  fs::copy_file(Src, Dest, fs::copy_options::overwrite_existing, Ec);
  if (Ec) return false;
  // The time is set after the copy, since writing the contents gives the target a new one. If this
  // step fails the result is still true, because the contents have been copied.
  if (Flags & cffPreserveTime) {
    const auto Time = fs::last_write_time(Src, Ec);
    if (!Ec) fs::last_write_time(Dest, Time, Ec);
  }
  return true;
}

// Cuts at semicolons, trims each part and drops empty ones, so "*.txt; ;*.csv" gives two masks.
// The loop runs while Start is at most the size, so the part after the last semicolon is looked at
// too. An empty text gives an empty list.
std::vector<std::string> SplitSemicolons(const std::string& S) {
  std::vector<std::string> R;
  size_t Start = 0;
  while (Start <= S.size()) {
    size_t End = S.find(';', Start);
    if (End == std::string::npos) End = S.size();
    std::string Part(Trim(std::string_view(S).substr(Start, End - Start)));
    if (!Part.empty()) R.push_back(std::move(Part));
    Start = End + 1;
  }
  return R;
}

// A file mask of "*" and "?" (case-sensitive, as the file system).
bool MatchesMask(std::string_view Name, std::string_view Mask) {
  // Matches without recursion by remembering the last "*" and where its match began. On a mismatch
  // the star takes in one more character and the comparison resumes after it. For "aab" against
  // "*ab", the first try fails at the second "a"; StarN moves to 1, and from there "ab" fits.
  size_t N = 0, M = 0, StarM = std::string_view::npos, StarN = 0;
  while (N < Name.size()) {
    if (M < Mask.size() && (Mask[M] == '?' || Mask[M] == Name[N])) {
      ++N;
      ++M;
    } else if (M < Mask.size() && Mask[M] == '*') {
      StarM = M++;
      StarN = N;
    } else if (StarM != std::string_view::npos) {
      M = StarM + 1;
      N = ++StarN;
    } else {
      return false;
    }
  }
  // Stars left over at the end of the mask may stand for nothing, so they are skipped before
  // checking that the mask is used up.
  while (M < Mask.size() && Mask[M] == '*')
    ++M;
  return M == Mask.size();
}

bool MatchesAnyMask(const std::string& Name, const std::vector<std::string>& Masks) {
  // No masks means no restriction, so an empty SearchMask lists all files. "*.*" is treated as
  // "everything", as on Windows; matched literally it would leave out names without a dot.
  if (Masks.empty()) return true;
  for (const std::string& M : Masks)
    if (M == "*.*" || MatchesMask(Name, M)) return true;
  return false;
}

// Walks one folder. A symlink to a folder is listed but never entered: a
// link that points back up would loop for ever.
void WalkFolder(const fs::path& Dir, bool SubDirs,
                const std::function<void(const fs::directory_entry&)>& Visit) {
  // Errors are collected in Ec and not thrown: a folder that is missing or cannot be read simply
  // yields nothing, and the walk goes on with the next one.
  std::error_code Ec;
  fs::directory_iterator It(Dir, Ec), End;
  // Subfolders are gathered first and entered only after the loop, so a folder's own entries are
  // visited before anything deeper and its iterator is finished before the recursion starts.
  std::vector<fs::path> Sub;
  for (; !Ec && It != End; It.increment(Ec)) {
    Visit(*It);
    std::error_code E2;
    if (SubDirs && It->is_directory(E2) && !It->is_symlink(E2)) Sub.push_back(It->path());
  }
  for (const fs::path& P : Sub)
    WalkFolder(P, SubDirs, Visit);
}

// Adds the full path of each matching file to what the list already holds; the list is not
// cleared. Both arguments may name several items separated by semicolons. Masks are tested against
// the file name only, not against its folder. A link to a folder counts as a folder and is left
// out.
void FindAllFiles(TStringList& List, const std::string& Paths, const std::string& Masks,
                  bool SubDirs, int64_t DirAttr) {
  const std::vector<std::string> MaskList = SplitSemicolons(Masks);
  (void)DirAttr; // folders are walked whatever their attributes
  for (const std::string& P : SplitSemicolons(Paths))
    WalkFolder(P, SubDirs, [&](const fs::directory_entry& E) {
      std::error_code Ec;
      if (E.is_directory(Ec)) return;
      if (MatchesAnyMask(E.path().filename().string(), MaskList)) List.Add(E.path().string());
    });
}

// Lists folders by the same walk. The start folders themselves are not added, only what is found
// in them. A link to a folder appears in the list although its contents are not visited.
void FindAllDirectories(TStringList& List, const std::string& Paths, bool SubDirs) {
  for (const std::string& P : SplitSemicolons(Paths))
    WalkFolder(P, SubDirs, [&](const fs::directory_entry& E) {
      std::error_code Ec;
      if (E.is_directory(Ec)) List.Add(E.path().string());
    });
}

// FileName against BaseDir, "." and ".." resolved by their names.
std::string ExpandFileName(const std::string& Name, const std::string& BaseDir) {
  fs::path P(Name);
  // An absolute name ignores BaseDir. A relative one is joined to BaseDir, or to the current
  // folder when BaseDir is empty, and a relative BaseDir is itself taken from the current folder.
  // So "../x.txt" with "/srv/data" gives "/srv/x.txt". The disk is not consulted for the name, so
  // it need not exist.
  if (P.is_relative()) {
    fs::path Base = BaseDir.empty() ? fs::current_path() : fs::path(BaseDir);
    if (Base.is_relative()) Base = fs::current_path() / Base;
    P = Base / P;
  }
  std::string R = P.lexically_normal().string();
  // Normalising "/srv/data/.." leaves "/srv/" with a slash the caller did not write, so it is
  // removed. It stays when the name itself ended in one, and for the root "/", which would
  // otherwise become empty.
  if (R.size() > 1 && R.back() == '/' && !Name.empty() && Name.back() != '/') R.pop_back();
  return R;
}

std::string ExtractFileName(const std::string& S) {
  const size_t P = S.rfind('/');
  return P == std::string::npos ? S : S.substr(P + 1);
}
// Keeps the last slash, so path and ExtractFileName put together give the original text again. A
// name without a slash has an empty path.
std::string ExtractFilePath(const std::string& S) {
  const size_t P = S.rfind('/');
  return P == std::string::npos ? std::string() : S.substr(0, P + 1);
}
// Like ExtractFilePath but without the closing slash. The root is the exception: for "/a" the
// answer is "/", since an empty text would mean "no folder".
std::string ExtractFileDir(const std::string& S) {
  const size_t P = S.rfind('/');
  if (P == std::string::npos) return "";
  return P == 0 ? "/" : S.substr(0, P);
}
// The extension with its dot; a dot that begins the name or lies in a folder
// name is none.
size_t ExtPos(const std::string& S) {
  // Returns the position of the dot, or the length of the text if there is no extension, so that
  // both substr calls below work without a special case. "a.tar.gz" gives the position of ".gz";
  // in "/a.b/c" the dot comes before the last slash and does not count.
  const size_t Dot = S.rfind('.');
  const size_t Slash = S.rfind('/');
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)) return S.size();
  return Dot;
}
std::string ExtractFileExt(const std::string& S) {
  return S.substr(ExtPos(S));
}
// Ext is appended as given, so it must bring its own dot: "report.txt" with ".pdf" gives
// "report.pdf". An empty Ext removes the extension, and a name without one has Ext added.
std::string ChangeFileExt(const std::string& S, const std::string& Ext) {
  return S.substr(0, ExtPos(S)) + Ext;
}
std::string ExtractFileNameOnly(const std::string& S) {
  const std::string N = ExtractFileName(S);
  return N.substr(0, ExtPos(N));
}

// An unset or empty TMPDIR falls back to "/tmp". The result ends in a slash, which TempFileName
// relies on when it appends the name directly.
std::string TempDir() {
  const char* T = getenv("TMPDIR");
  std::string D = (T && *T) ? T : "/tmp";
  if (D.back() != '/') D += '/';
  return D;
}

// 128 random bits: a name another process cannot guess and take first.
std::string TempFileName() {
  // Sixteen bytes become 32 hexadecimal digits, two for each byte. If the random source fails the
  // call throws, as the bytes would then be unset. Only the name is made here; no file is created.
  unsigned char Bytes[16];
  if (RAND_bytes(Bytes, sizeof Bytes) != 1) throw Exception("No random bytes for a file name");
  std::string Hex;
  for (unsigned char B : Bytes)
    Hex += IntToHex(B, 2);
  return TempDir() + "TMP" + Hex + ".tmp";
}

// Most of these routines report failure through their result, which is why the std::filesystem
// calls are given an error_code: without it they would throw. The exceptions raised here are those
// for an empty folder name and for dates that cannot be converted.
void DeclareFiles(pascal::Compiler& C) {
  C.DeclareFunction("function FileExists(const Filename: string): boolean;", [](HostCall& H) {
    std::error_code Ec;
    ResultBool(H, fs::exists(StrArg(H, 0), Ec) && !fs::is_directory(StrArg(H, 0), Ec));
  });
  C.DeclareFunction("function FileAge(const FileName: string): Longint;",
                    [](HostCall& H) { ResultInt(H, FileAge(StrArg(H, 0))); });
  C.DeclareFunction("function DirectoryExists(const Directory: string): Boolean;", [](HostCall& H) {
    std::error_code Ec;
    ResultBool(H, fs::is_directory(StrArg(H, 0), Ec));
  });
  C.DeclareFunction("function ExpandFileName(const FileName, BaseDir: string): string;",
                    [](HostCall& H) { ResultStr(H, ExpandFileName(StrArg(H, 0), StrArg(H, 1))); });
  C.DeclareFunction("function FileSetDate(const FileName: String; Age: Longint): Longint;",
                    [](HostCall& H) { ResultInt(H, FileSetDate(StrArg(H, 0), IntArg(H, 1))); });
  C.DeclareFunction("function FileGetAttr(const FileName: String): Longint;",
                    [](HostCall& H) { ResultInt(H, FileGetAttr(StrArg(H, 0))); });
  C.DeclareFunction("function FileSetAttr(const Filename: String; Attr: longint): Longint;",
                    [](HostCall& H) { ResultInt(H, FileSetAttr(StrArg(H, 0), IntArg(H, 1))); });
  // A folder is refused before unlink is tried. is_directory follows links, so a link to a folder
  // is refused as well.
  C.DeclareFunction("function DeleteFile(const FileName: String): Boolean;", [](HostCall& H) {
    std::error_code Ec;
    ResultBool(H, !fs::is_directory(StrArg(H, 0), Ec) && unlink(StrArg(H, 0).c_str()) == 0);
  });
  // POSIX rename replaces an existing file of the new name without asking, and it fails between
  // different file systems. A script that must not overwrite has to test FileExists first.
  C.DeclareFunction(
      "function RenameFile(const OldName, NewName: String): Boolean;",
      [](HostCall& H) { ResultBool(H, rename(StrArg(H, 0).c_str(), StrArg(H, 1).c_str()) == 0); });
  C.DeclareFunction("function GetCurrentDir: String;",
                    [](HostCall& H) { ResultStr(H, fs::current_path().string()); });
  // Makes one level only and fails if the folder exists or its parent does not; ForceDirectories
  // covers both cases. The mode 0777 is reduced by the process umask.
  C.DeclareFunction("function CreateDir(const NewDir: String): Boolean;",
                    [](HostCall& H) { ResultBool(H, mkdir(StrArg(H, 0).c_str(), 0777) == 0); });
  C.DeclareFunction("function RemoveDir(const Dir: String): Boolean;",
                    [](HostCall& H) { ResultBool(H, rmdir(StrArg(H, 0).c_str()) == 0); });
  C.DeclareFunction("function ForceDirectories(const Dir: string): Boolean;", [](HostCall& H) {
    std::error_code Ec;
    if (StrArg(H, 0).empty()) throw EInOutError("Cannot create an empty folder name");
    fs::create_directories(StrArg(H, 0), Ec);
    // The answer is whether the folder is there afterwards, not whether it was created, so an
    // existing folder also gives true.
    ResultBool(H, fs::is_directory(StrArg(H, 0), Ec));
  });
  C.DeclareFunction(
      "function CopyFile(const SrcFilename, DestFilename: string; Flags: TCopyFileFlags): boolean;",
      [](HostCall& H) { ResultBool(H, CopyFileWith(StrArg(H, 0), StrArg(H, 1), SetArg(H, 2))); });
  C.DeclareFunction("procedure FindAllFiles(AList: TStrings; const SearchPath: String; "
                    "SearchMask: String; SearchSubDirs: Boolean; DirAttr: Word);",
                    [](HostCall& H) {
                      FindAllFiles(StringsArg(H, 0), StrArg(H, 1), StrArg(H, 2), BoolArg(H, 3),
                                   IntArg(H, 4));
                    });
  C.DeclareFunction(
      "procedure FindAllDirectories(AList: TStrings; const SearchPath: String; "
      "SearchSubDirs: Boolean);",
      [](HostCall& H) { FindAllDirectories(StringsArg(H, 0), StrArg(H, 1), BoolArg(H, 2)); });
  C.DeclareFunction("function ExtractFileName(const FileName: string): string;",
                    [](HostCall& H) { ResultStr(H, ExtractFileName(StrArg(H, 0))); });
  C.DeclareFunction("function ExtractFileNameOnly(const AFilename: string): string;",
                    [](HostCall& H) { ResultStr(H, ExtractFileNameOnly(StrArg(H, 0))); });
  C.DeclareFunction("function ExtractFileExt(const FileName: string): string;",
                    [](HostCall& H) { ResultStr(H, ExtractFileExt(StrArg(H, 0))); });
  C.DeclareFunction("function ExtractFilePath(const FileName: string): string;",
                    [](HostCall& H) { ResultStr(H, ExtractFilePath(StrArg(H, 0))); });
  // No drives on this system.
  C.DeclareFunction("function ExtractFileDrive(const FileName: string): string;",
                    [](HostCall& H) { ResultStr(H, ""); });
  C.DeclareFunction("function ExtractFileDir(Const FileName : string): string;",
                    [](HostCall& H) { ResultStr(H, ExtractFileDir(StrArg(H, 0))); });
  C.DeclareFunction("function ChangeFileExt(const FileName, Extension: string): string;",
                    [](HostCall& H) { ResultStr(H, ChangeFileExt(StrArg(H, 0), StrArg(H, 1))); });
  // An empty path becomes "/", the root, so a script should test for an empty text first if it
  // means the current folder.
  C.DeclareFunction("function IncludeTrailingPathDelimiter(Const Path : String) : String;",
                    [](HostCall& H) {
                      std::string S = StrArg(H, 0);
                      if (S.empty() || S.back() != '/') S += '/';
                      ResultStr(H, S);
                    });
  C.DeclareFunction("function ExcludeLeadingPathDelimiter(Const Path: string): string;",
                    [](HostCall& H) {
                      // Removes a single slash: "//a" becomes "/a".
                      const std::string& S = StrArg(H, 0);
                      ResultStr(H, !S.empty() && S[0] == '/' ? S.substr(1) : S);
                    });
  C.DeclareFunction("function GetTempFileName: String",
                    [](HostCall& H) { ResultStr(H, TempFileName()); });
  C.DeclareFunction("function GetTempDir: String", [](HostCall& H) { ResultStr(H, TempDir()); });
  C.DeclareFunction("function ShellExecute(const Operation, FileName, Params, WorkDir: String; "
                    "ShowCmd: LongInt): Boolean",
                    [](HostCall& H) {
                      ResultBool(H, ShellExecute(StrArg(H, 0), StrArg(H, 1), StrArg(H, 2),
                                                 StrArg(H, 3), int(IntArg(H, 4))));
                    });
  C.DeclareFunction("Function DateTimeToFileDate(DateTime : TDateTime) : Longint",
                    [](HostCall& H) { ResultInt(H, DateTimeToFileDate(FloatArg(H, 0))); });
  C.DeclareFunction("Function FileDateToDateTime (Filedate : Longint) :TDateTime",
                    [](HostCall& H) { ResultFloat(H, FileDateToDateTime(IntArg(H, 0))); });
  C.DeclareFunction("function FileSize(const Filename: string): int64", [](HostCall& H) {
    std::error_code Ec;
    // A file that is missing or whose size cannot be read gives -1, which keeps it apart from an
    // empty file with 0.
    const auto N = fs::file_size(StrArg(H, 0), Ec);
    ResultInt(H, Ec ? -1 : int64_t(N));
  });
}

// ---- numbers ----

bool SameValue(double A, double B, double Epsilon) {
  // An Epsilon of 0 asks for a default that grows with the smaller of the two numbers but does not
  // go below 1e-12. For values around 1000000 the tolerance is about 0.000001, so a difference of
  // 0.0000005 counts as equal. The lower limit keeps numbers near zero comparable.
  if (Epsilon == 0) Epsilon = std::max(std::min(std::fabs(A), std::fabs(B)) * 1e-12, 1e-12);
  return std::fabs(A - B) <= Epsilon;
}

void DeclareNumbers(pascal::Compiler& C) {
  C.DeclareFunction("function Random(n: LongInt): LongInt",
                    [](HostCall& H) { ResultInt(H, pascal::RandomBelow(IntArg(H, 0))); });
  C.DeclareFunction("function RoundTo(AValue: Double; Digits: Integer): Double", [](HostCall& H) {
    ResultFloat(H, RoundTo(FloatArg(H, 0), int(IntArg(H, 1))));
  });
  C.DeclareFunction("function Frac(E: Double): Double", [](HostCall& H) {
    const double E = FloatArg(H, 0);
    // trunc cuts towards zero, so the fraction keeps the sign of the number: -2.75 gives -0.75.
    ResultFloat(H, E - std::trunc(E));
  });
  Rebind(C, "function Power(base, exponent: Double): Double");
  C.DeclareFunction("function SameValue(const A, B: Double; Epsilon: Double): Boolean",
                    [](HostCall& H) {
                      ResultBool(H, SameValue(FloatArg(H, 0), FloatArg(H, 1), FloatArg(H, 2)));
                    });
  Rebind(C, "function FormatFloat(Const Format : String; Value : Double) : String");
  Rebind(C, "function IntToHex(Value: Int64; Digits: Integer): String");
  C.DeclareFunction("function FillZeros(E: Double; N: Integer): String", [](HostCall& H) {
    ResultStr(H, FillZeros(FloatArg(H, 0), int(IntArg(H, 1))));
  });
}

// Both functions read the amount as Currency, so the sum does not pass through a Double on the way
// to SumToWords. The flag is their only difference.
void DeclareWords(pascal::Compiler& C) {
  C.DeclareFunction("function ToWords(Money: Currency): String", [](HostCall& H) {
    ResultStr(H, SumToWords(H.ArgVariant(0).AsCurrency(), false));
  });
  C.DeclareFunction("function RurToWords(Money: Currency): String", [](HostCall& H) {
    ResultStr(H, SumToWords(H.ArgVariant(0).AsCurrency(), true));
  });
}

// ---- date arithmetic ----

constexpr int64_t MSecsPerSecond = 1000, MSecsPerMinute = 60000, MSecsPerHour = 3600000,
                  MSecsPerDay = 86400000;

// The remainder in C++ takes the sign of the dividend, so for negative counts it has to be moved
// into the range 0 to B - 1. With B 1000, -1 gives 999 and not -1.
int64_t FloorMod(int64_t A, int64_t B) {
  const int64_t R = A % B;
  return R < 0 ? R + B : R;
}

// Two moments that differ but share their millisecond get the later one a
// millisecond on, so a whole difference is not lost to rounding.
int64_t DistanceMSecs(TDateTime Now, TDateTime Then, bool MilliRule) {
  // Both moments are turned into whole milliseconds first. Exactly one day apart, the remainders
  // below a second are equal, so the distance becomes 86400001, and dividing by 86400000 still
  // gives 1. The result carries no sign, so the order of the two moments does not matter.
  int64_t A = DateTimeToMSecs(Now), B = DateTimeToMSecs(Then);
  if (MilliRule && A != B && FloorMod(A, MSecsPerSecond) == FloorMod(B, MSecsPerSecond))
    (A > B ? A : B) += 1;
  return std::llabs(A - B);
}

// Works with average lengths, 365.25 days for a year and 30.4375 for a month, and not with the
// calendar. 365 days are therefore 0 years and 366 days are 1; 30 days are 0 months and 31 are 1.
double UnitsBetween(TDateTime Now, TDateTime Then, double UnitDays) {
  const double Days = double(DistanceMSecs(Now, Then, true)) / double(MSecsPerDay);
  return std::trunc(Days / UnitDays);
}

// For units of fixed length whole-number division is enough, and it drops the incomplete last
// unit. The two moments are taken from arguments 0 and 1, so it fits only functions whose header
// starts with them.
int64_t WholeUnits(HostCall& H, int64_t UnitMSecs, bool MilliRule) {
  return DistanceMSecs(FloatArg(H, 0), FloatArg(H, 1), MilliRule) / UnitMSecs;
}

// Counts are Int64 for hours, minutes and seconds: a sum that leaves the
// 64-bit range or the years 1 to 9999 fails instead of giving a moment no
// date can show.
TDateTime AddMSecs(TDateTime D, int64_t N, int64_t UnitMSecs) {
  // The count and the size of the unit go to ShiftMSecs separately and are not multiplied here,
  // where the product could already leave the 64-bit range.
  return MSecsToDateTime(ShiftMSecs(DateTimeToMSecs(D), N, UnitMSecs));
}

// Months for IncMonth, whose count is an int: beyond 10 000 years every
// target is outside the calendar, and a larger count must not be cut down
// to a small one.
int MonthsArg(int64_t Months) {
  // 120000 is 10000 years of twelve months. Without the test a count of 4294967297 would be cut by
  // the cast to int to 1 and give a believable but wrong date.
  if (Months < -120000 || Months > 120000)
    throw EConvertError("IncMonth: " + std::to_string(Months) + " months are out of range");
  return int(Months);
}

// Which runs from 0 for the year to 5 for the second. The order of the array has to be the same as
// that of the names YearOf to SecondOf in DeclareDateArithmetic, which pass their own index.
int DatePart(TDateTime D, int Which) {
  int Y, Mo, Dd, H, Mi, S, Ms;
  DecodeDateTime(D, Y, Mo, Dd, H, Mi, S, Ms);
  const int Parts[] = {Y, Mo, Dd, H, Mi, S};
  return Parts[Which];
}

using DateFn = TDateTime (*)(TDateTime);

// Registers differences, shifts, parts and period limits of dates. Those of fixed length work in
// milliseconds through WholeUnits and AddMSecs; months and years shift through IncMonth, because
// their length depends on the calendar.
void DeclareDateArithmetic(pascal::Compiler& C) {
  C.DeclareFunction("Function YearsBetween(const ANow, AThen: TDateTime): Integer",
                    [](HostCall& H) {
                      ResultInt(H, int64_t(UnitsBetween(FloatArg(H, 0), FloatArg(H, 1), 365.25)));
                    });
  C.DeclareFunction("Function MonthsBetween(const ANow, AThen: TDateTime): Integer",
                    [](HostCall& H) {
                      ResultInt(H, int64_t(UnitsBetween(FloatArg(H, 0), FloatArg(H, 1), 30.4375)));
                    });
  C.DeclareFunction("Function WeeksBetween(const ANow, AThen: TDateTime): Integer",
                    [](HostCall& H) { ResultInt(H, WholeUnits(H, 7 * MSecsPerDay, true)); });
  C.DeclareFunction("Function DaysBetween(const ANow, AThen: TDateTime): Integer",
                    [](HostCall& H) { ResultInt(H, WholeUnits(H, MSecsPerDay, true)); });
  C.DeclareFunction("Function HoursBetween(const ANow, AThen: TDateTime): Int64",
                    [](HostCall& H) { ResultInt(H, WholeUnits(H, MSecsPerHour, true)); });
  C.DeclareFunction("Function MinutesBetween(const ANow, AThen: TDateTime): Int64",
                    [](HostCall& H) { ResultInt(H, WholeUnits(H, MSecsPerMinute, true)); });
  C.DeclareFunction("Function SecondsBetween(const ANow, AThen: TDateTime): Int64",
                    [](HostCall& H) { ResultInt(H, WholeUnits(H, MSecsPerSecond, true)); });
  // The extra millisecond is switched off here: it protects the division into larger units, but
  // with a unit of 1 it would show up in the result and make one second 1001 milliseconds.
  C.DeclareFunction("Function MilliSecondsBetween(const ANow, AThen: TDateTime): Int64",
                    [](HostCall& H) { ResultInt(H, WholeUnits(H, 1, false)); });
  // Years are added as twelve months each, so the month arithmetic also settles what becomes of 29
  // February. MonthsArg checks the product: 10000 years give 120000 and pass, 10001 give 120012
  // and are refused.
  C.DeclareFunction(
      "Function AddYear(const AValue: TDateTime; const ANumberOfYears: Integer ): TDateTime",
      [](HostCall& H) { ResultFloat(H, IncMonth(FloatArg(H, 0), MonthsArg(IntArg(H, 1) * 12))); });
  C.DeclareFunction(
      "function AddMonth(const DateTime: TDateTime; NumberOfMonths: integer ): TDateTime",
      [](HostCall& H) { ResultFloat(H, IncMonth(FloatArg(H, 0), int(IntArg(H, 1)))); });
  C.DeclareFunction(
      "Function AddWeek(const AValue: TDateTime; const ANumberOfWeeks: Integer): TDateTime",
      [](HostCall& H) { ResultFloat(H, AddMSecs(FloatArg(H, 0), IntArg(H, 1), 7 * MSecsPerDay)); });
  C.DeclareFunction(
      "Function AddDay(const AValue: TDateTime; const ANumberOfDays: Integer): TDateTime",
      [](HostCall& H) { ResultFloat(H, AddMSecs(FloatArg(H, 0), IntArg(H, 1), MSecsPerDay)); });
  C.DeclareFunction(
      "Function AddHour(const AValue: TDateTime; const ANumberOfHours: Int64): TDateTime",
      [](HostCall& H) { ResultFloat(H, AddMSecs(FloatArg(H, 0), IntArg(H, 1), MSecsPerHour)); });
  C.DeclareFunction(
      "Function AddMinute(const AValue: TDateTime; const ANumberOfMinutes: Int64): TDateTime",
      [](HostCall& H) { ResultFloat(H, AddMSecs(FloatArg(H, 0), IntArg(H, 1), MSecsPerMinute)); });
  C.DeclareFunction(
      "Function AddSecond(const AValue: TDateTime; const ANumberOfSeconds: Int64): TDateTime",
      [](HostCall& H) { ResultFloat(H, AddMSecs(FloatArg(H, 0), IntArg(H, 1), MSecsPerSecond)); });
  const char* Parts[] = {"YearOf", "MonthOf", "DayOf", "HourOf", "MinuteOf", "SecondOf"};
  // One handler serves six functions. The index is captured by value, since the loop variable is
  // gone by the time a script calls.
  for (int I = 0; I < 6; ++I)
    C.DeclareFunction(std::string("Function ") + Parts[I] + "(const AValue: TDateTime): Word",
                      [I](HostCall& H) { ResultInt(H, DatePart(FloatArg(H, 0), I)); });
  C.DeclareFunction("Function WeekOf(const AValue: TDateTime): Word",
                    [](HostCall& H) { ResultInt(H, WeekOfTheYear(FloatArg(H, 0))); });
  Rebind(C, "function StrToTime(const S: String): TDateTime");
  Rebind(C, "function TimeToStr(Time: TDateTime): string");
  Rebind(C, "function TryStrToDate(const S: string; out Value: TDateTime): Boolean");
  Rebind(C, "function TryStrToTime(const S: string; out Value: TDateTime): Boolean");
  Rebind(C, "function TryStrToDateTime(const S: string; out Value: TDateTime): Boolean");
  Rebind(C, "function TryStrToInt(const s: string; Out i : LongInt) : boolean");
  Rebind(C, "function TryStrToInt64(const s: string; Out i : Int64) : boolean");
  Rebind(C, "Function TryStrToFloat(Const S : String; Out Value: Double): Boolean");
  Rebind(C, "function StrToDateTime(const S: String): TDateTime");
  C.DeclareFunction("function GetWeekName(D: TDateTime; Brief: Boolean): String",
                    [](HostCall& H) { ResultStr(H, GetWeekName(FloatArg(H, 0), BoolArg(H, 1))); });
  C.DeclareFunction("function GetMonthName(D: TDateTime; Brief: Boolean): String",
                    [](HostCall& H) { ResultStr(H, GetMonthName(FloatArg(H, 0), BoolArg(H, 1))); });
  C.DeclareFunction("Function DayOfTheWeek(const AValue: TDateTime): Word",
                    [](HostCall& H) { ResultInt(H, DayOfTheWeek(FloatArg(H, 0))); });
  C.DeclareFunction("function FmtDate(DT: TDateTime): String",
                    [](HostCall& H) { ResultStr(H, FmtDate(FloatArg(H, 0))); });
  C.DeclareFunction(
      "function CalcPeriod(D1, D2: TDateTime; Detail: Integer; Age: Boolean): String",
      [](HostCall& H) {
        ResultStr(H, CalcPeriod(FloatArg(H, 0), FloatArg(H, 1), int(IntArg(H, 2)), BoolArg(H, 3)));
      });
  // All eight functions take a moment and return one, so a table of names and function pointers is
  // enough to declare them.
  const std::pair<const char*, DateFn> Bounds[] = {
      {"BeginYear", BeginYear},       {"BeginMonth", BeginMonth}, {"BeginWeek", BeginWeek},
      {"EndYear", EndYear},           {"EndMonth", EndMonth},     {"EndWeek", EndWeek},
      {"BeginQuarter", BeginQuarter}, {"EndQuarter", EndQuarter}};
  for (const auto& B : Bounds) {
    // Captured by value: clang before 16 cannot capture a structured binding.
    const DateFn Fn = B.second;
    C.DeclareFunction(std::string("function ") + B.first + "(D: TDateTime): TDateTime",
                      [Fn](HostCall& H) { ResultFloat(H, Fn(FloatArg(H, 0))); });
  }
  C.DeclareFunction("function QuarterOf(D: TDateTime): Word",
                    [](HostCall& H) { ResultInt(H, QuarterOf(FloatArg(H, 0))); });
}

// ---- strings ----

void DeclareStrings(pascal::Compiler& C) {
  Rebind(C, "function Format(const Fmt: String; Args: array of const): String");
  Rebind(C, "function StringReplace(const S, OldPattern, NewPattern: string;  Flags: "
            "TReplaceFlags): string;");
  C.DeclareFunction("procedure SplitStr(const S: String; Delim: Char; SL: TStrings)",
                    [](HostCall& H) {
                      // The text is copied to a local string before the list is cleared. The
                      // updates are bracketed so that the list can treat the refill as one change.
                      TStringList& L = StringsArg(H, 2);
                      const std::string S = StrArg(H, 0);
                      const char D = CharArg(H, 1);
                      L.BeginUpdate();
                      L.Clear();
                      // An empty text gives an empty list and not one empty line. Otherwise there
                      // is one line more than there are delimiters: "a,,b" gives "a", "" and "b",
                      // and "a," gives "a" and "".
                      if (!S.empty()) {
                        size_t Start = 0;
                        for (;;) {
                          const size_t End = S.find(D, Start);
                          // Without a further delimiter End is npos, which substr takes as "up to
                          // the end", so the last part needs no code of its own.
                          L.Add(S.substr(Start, End == std::string::npos ? End : End - Start));
                          if (End == std::string::npos) break;
                          Start = End + 1;
                        }
                      }
                      L.EndUpdate();
                    });
}

// ---- hashes and encodings ----

std::string Hex(const unsigned char* P, size_t N) {
  // Writes two lower-case digits for each byte, the high half first: the byte 0xA5 becomes "a5".
  // The pointer is to unsigned char because shifting a negative char would give an index below
  // zero.
  static const char Digits[] = "0123456789abcdef";
  std::string R;
  for (size_t I = 0; I < N; ++I) {
    R += Digits[P[I] >> 4];
    R += Digits[P[I] & 15];
  }
  return R;
}

// Hashes the bytes of the text in one call and returns them as hexadecimal digits. N receives the
// true length, which depends on the algorithm: MD5 has 16 bytes and so 32 digits, SHA-1 has 20
// bytes and 40 digits. The buffer is sized for the longest digest OpenSSL has.
std::string Digest(const EVP_MD* Md, const std::string& S) {
  unsigned char Out[EVP_MAX_MD_SIZE];
  unsigned int N = 0;
  if (EVP_Digest(S.data(), S.size(), Out, &N, Md, nullptr) != 1)
    throw Exception("The digest failed");
  return Hex(Out, N);
}

// The key and the message are passed with their lengths, so both may contain zero bytes. HMAC
// returns null on failure, which is turned into an exception so that no unset buffer reaches the
// script.
std::string Hmac(const EVP_MD* Md, const std::string& Key, const std::string& Msg) {
  unsigned char Out[EVP_MAX_MD_SIZE];
  unsigned int N = 0;
  if (!HMAC(Md, Key.data(), int(Key.size()), reinterpret_cast<const unsigned char*>(Msg.data()),
            Msg.size(), Out, &N))
    throw Exception("The HMAC failed");
  return Hex(Out, N);
}

constexpr char B64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string EncodeBase64(const std::string& S) {
  std::string R;
  size_t I = 0;
  // Each three bytes form a 24-bit number that is read off in four groups of six bits, from the
  // top down: "Man" becomes "TWFu". Written as I + 2 < size, the condition also holds for short
  // texts, where size - 2 would wrap around. The uint8_t casts keep bytes above 127 from becoming
  // negative.
  for (; I + 2 < S.size(); I += 3) {
    const uint32_t V = (uint8_t(S[I]) << 16) | (uint8_t(S[I + 1]) << 8) | uint8_t(S[I + 2]);
    for (int K = 18; K >= 0; K -= 6)
      R += B64Alphabet[(V >> K) & 63];
  }
  // One or two bytes are left over. Missing bits count as zero and "=" fills the group up to four
  // characters: "Ma" becomes "TWE=" and "M" becomes "TQ==".
  if (I < S.size()) {
    const bool Two = I + 1 < S.size();
    const uint32_t V = (uint8_t(S[I]) << 16) | (Two ? uint8_t(S[I + 1]) << 8 : 0);
    R += B64Alphabet[(V >> 18) & 63];
    R += B64Alphabet[(V >> 12) & 63];
    R += Two ? B64Alphabet[(V >> 6) & 63] : '=';
    R += '=';
  }
  return R;
}

// Characters outside the alphabet are skipped, or refused when Strict;
// "=" ends the data.
std::string DecodeBase64(const std::string& S, bool Strict) {
  std::string R;
  // Acc collects six bits for each character and Bits says how many have not been written yet. For
  // "TWE=", T and W give 12 bits, of which the top eight are "M"; E makes 10 with the remaining
  // four, which gives "a". The last two bits are dropped. Older bits shifted out of Acc have
  // already been written.
  uint32_t Acc = 0;
  int Bits = 0;
  size_t I = 0;
  for (; I < S.size(); ++I) {
    const char Ch = S[I];
    if (Ch == '=') break;
    // strchr also finds the zero that ends the alphabet, so a zero byte in the text is kept from
    // it; otherwise it would be taken for a 65th character.
    const char* P = Ch ? std::strchr(B64Alphabet, Ch) : nullptr;
    if (!P) {
      if (Strict) throw EConvertError("Invalid character in Base64 text");
      continue;
    }
    Acc = (Acc << 6) | uint32_t(P - B64Alphabet);
    Bits += 6;
    if (Bits >= 8) {
      Bits -= 8;
      R += char((Acc >> Bits) & 0xFF);
    }
  }
  if (Strict)
    for (; I < S.size(); ++I)
      if (S[I] != '=') throw EConvertError("Invalid character in Base64 text");
  return R;
}

// The hash and HMAC functions return hexadecimal text and not raw bytes, so their results can be
// stored and compared as strings. They work on the UTF-8 bytes of the arguments.
void DeclareHashes(pascal::Compiler& C) {
  C.DeclareFunction("function EncodeMD5(const S: String): String",
                    [](HostCall& H) { ResultStr(H, Digest(EVP_md5(), StrArg(H, 0))); });
  C.DeclareFunction("function EncodeSHA1(const S: String): String",
                    [](HostCall& H) { ResultStr(H, Digest(EVP_sha1(), StrArg(H, 0))); });
  C.DeclareFunction("function EncodeBase64(const S: String): String",
                    [](HostCall& H) { ResultStr(H, EncodeBase64(StrArg(H, 0))); });
  C.DeclareFunction("function DecodeBase64(const S: String; Strict: Boolean): String",
                    [](HostCall& H) { ResultStr(H, DecodeBase64(StrArg(H, 0), BoolArg(H, 1))); });
  C.DeclareFunction("function HMACMD5(const AKey, AMessage: string): string",
                    [](HostCall& H) { ResultStr(H, Hmac(EVP_md5(), StrArg(H, 0), StrArg(H, 1))); });
  C.DeclareFunction("function HMACSHA1(const AKey, AMessage: string): string", [](HostCall& H) {
    ResultStr(H, Hmac(EVP_sha1(), StrArg(H, 0), StrArg(H, 1)));
  });
  C.DeclareFunction("function EncodeURLElement(S: String): String",
                    [](HostCall& H) { ResultStr(H, EncodeURLElement(StrArg(H, 0))); });
  C.DeclareFunction("function DecodeURLElement(const S: String): String",
                    [](HostCall& H) { ResultStr(H, DecodeURLElement(StrArg(H, 0))); });
  // JSONStringToString and StringToJSONString are declared with JSON.
}

// ---- Variants ----

// The varXxx codes scripts pass to VarCast and VarAsType.
Variant CastVariant(const Variant& V, int64_t Type) {
  // Only the low twelve bits choose the conversion, so 0x2003 is handled like 0x0003. The error
  // text below shows the code as the script passed it.
  switch (Type & 0x0FFF) {
  case 0x0000:
    return Variant();
  case 0x0001:
    return Variant::Null();
  case 0x0002:
  case 0x0003:
  case 0x0010:
  case 0x0011:
  case 0x0012:
  case 0x0013:
  case 0x0014:
  case 0x0015:
    // These codes share one branch, so the result is a plain integer and is not cut to a smaller
    // width, whichever of them was asked for.
    return Variant(V.AsInteger());
  case 0x0004:
  case 0x0005:
    return Variant(V.AsDouble());
  case 0x0006:
    return Variant(V.AsCurrency());
  case 0x0007:
    return Variant::FromDateTime(V.AsDateTime());
  case 0x000B:
    return Variant(V.AsBoolean());
  case 0x000C:
    return V;
  case 0x0008:
  case 0x0100:
  case 0x0102:
    // Null has no text, so the cast fails here with a conversion error before AsString is asked
    // for one. A script that wants a replacement value can use Nz first.
    if (V.IsNull()) RaiseVariantConvertError(V.VarType(), TVarType::vtString);
    return Variant(V.AsString());
  default:
    throw EVariantError("Invalid variant type " + std::to_string(Type));
  }
}

// Returns a reference to the array inside V and does not copy it, so V must still exist while the
// result is used. Anything that is not an array throws.
const TVariantArray& NeedArray(const Variant& V) {
  if (!V.IsArray()) throw EVariantError("Variant is not an array");
  return V.GetArray();
}

void DeclareVariants(pascal::Compiler& C) {
  Rebind(C, "function VarToStr(const V: Variant): String");
  // A Variant here holds no object references, so none is an empty one.
  C.DeclareFunction("function VarIsNothing(V: Variant): Boolean",
                    [](HostCall& H) { ResultBool(H, false); });
  C.DeclareFunction(
      "procedure VarCast(var dest : variant;const source : variant;vartype : longint)",
      [](HostCall& H) { H.SetArg(0, CastVariant(H.ArgVariant(1), IntArg(H, 2))); });
  C.DeclareFunction(
      "function VarAsType(const V: Variant; aVarType: TVarType): Variant",
      [](HostCall& H) { ResultVariant(H, CastVariant(H.ArgVariant(0), IntArg(H, 1))); });
  C.DeclareFunction("function VarArrayOf(const Values: array of Variant): Variant",
                    [](HostCall& H) {
                      TVariantArray A;
                      // The open array arrives as an aggregate value, and its elements are
                      // converted one by one. If there is no aggregate the loop is skipped and the
                      // result is an empty array.
                      if (const pascal::AggObj* O = pascal::AggOf(H.Arg(0)))
                        for (const Value& E : O->E)
                          A.push_back(pascal::VariantOf(E));
                      ResultVariant(H, Variant(std::move(A)));
                    });
  C.DeclareFunction("function VarArrayDimCount(const A: Variant) : LongInt",
                    [](HostCall& H) { ResultInt(H, H.ArgVariant(0).IsArray() ? 1 : 0); });
  C.DeclareFunction("function VarArrayLowBound(const A: Variant; Dim : LongInt) : LongInt",
                    [](HostCall& H) {
                      // Called only for its check, so that a Variant that is not an array fails
                      // before the dimension is looked at. Arrays here have a single dimension
                      // counted from 0, so 1 is the only valid Dim.
                      NeedArray(H.ArgVariant(0));
                      if (IntArg(H, 1) != 1)
                        throw EVariantError("Variant array index out of bounds");
                      ResultInt(H, 0);
                    });
  C.DeclareFunction("function VarArrayHighBound(const A: Variant; Dim : LongInt) : LongInt",
                    [](HostCall& H) {
                      const size_t N = NeedArray(H.ArgVariant(0)).size();
                      if (IntArg(H, 1) != 1)
                        throw EVariantError("Variant array index out of bounds");
                      // The size is made signed before 1 is taken off, so an empty array gives -1,
                      // and a script loop from the low to the high bound does not run.
                      ResultInt(H, int64_t(N) - 1);
                    });
  C.DeclareFunction("function Nz(V1, V2: Variant): Variant", [](HostCall& H) {
    // Only Null is replaced; an empty text or a zero is a value and is returned as it is.
    const Variant V1 = H.ArgVariant(0);
    ResultVariant(H, V1.IsNull() ? H.ArgVariant(1) : V1);
  });
  // An ordinary function, so the script has already worked out both values when it runs. It cannot
  // shield one of them from an error the way an if statement can.
  C.DeclareFunction("function IIF(Cond, V1, V2: Variant): Variant", [](HostCall& H) {
    ResultVariant(H, IIF(H.ArgVariant(0), H.ArgVariant(1), H.ArgVariant(2)));
  });
}

// ---- format settings ----

// TFormatSettings as the script record lays it out, field by field.
Value SettingsRecord(const TFormatSettings& F) {
  // The elements must stand in the order of the fields of TFormatSettings in
  // DeclareGlobalConstants, and SettingsOf reads them back by the same positions, 0 to 19. A new
  // field has to be added in all three places.
  auto* R = new pascal::AggObj;
  // Builds a nested aggregate for an array of names. The script array counts from 1 and the C++
  // array from 0, but both hold the names in the same order, so January stays first.
  auto Names = [](const std::string* Src, size_t N) {
    auto* A = new pascal::AggObj;
    for (size_t I = 0; I < N; ++I)
      A->E.push_back(MakeStr(Src[I]));
    return Value::Heap(VK::Agg, A);
  };
  // Separators go through unsigned char so that a character code above 127 stays positive: code
  // 160 would otherwise arrive as -96.
  R->E = {Value::Int(F.CurrencyFormat),
          Value::Int(F.NegCurrFormat),
          Value::Int((unsigned char)F.ThousandSeparator),
          Value::Int((unsigned char)F.DecimalSeparator),
          Value::Int(F.CurrencyDecimals),
          Value::Int((unsigned char)F.DateSeparator),
          Value::Int((unsigned char)F.TimeSeparator),
          Value::Int((unsigned char)F.ListSeparator),
          MakeStr(F.CurrencyString),
          MakeStr(F.ShortDateFormat),
          MakeStr(F.LongDateFormat),
          MakeStr(F.TimeAMString),
          MakeStr(F.TimePMString),
          MakeStr(F.ShortTimeFormat),
          MakeStr(F.LongTimeFormat),
          Names(F.ShortMonthNames, 12),
          Names(F.LongMonthNames, 12),
          Names(F.ShortDayNames, 7),
          Names(F.LongDayNames, 7),
          Value::Int(F.TwoDigitYearCenturyWindow)};
  return Value::Heap(VK::Agg, R);
}

// The reverse of SettingsRecord. It reads the fields by position and starts from a default
// TFormatSettings, so whatever is not filled in below keeps its default.
TFormatSettings SettingsOf(const Value& V) {
  const pascal::AggObj* R = pascal::AggOf(V);
  // Twenty elements are needed because the highest index read below is 19. The test stands before
  // the lambdas are used, as they index without checking.
  if (!R || R->E.size() < 20) throw EConvertError("Invalid format settings");
  TFormatSettings F;
  auto Ch = [&](size_t I) { return char(R->E[I].I); };
  auto Str = [&](size_t I) { return pascal::StrOf(R->E[I]); };
  // Copies at most N names and at most as many as the script array has, so a shorter array leaves
  // the remaining names at their defaults and a longer one cannot run past Dst.
  auto Names = [&](size_t I, std::string* Dst, size_t N) {
    if (const pascal::AggObj* A = pascal::AggOf(R->E[I]))
      for (size_t K = 0; K < N && K < A->E.size(); ++K)
        Dst[K] = pascal::StrOf(A->E[K]);
  };
  F.CurrencyFormat = int(R->E[0].I);
  F.NegCurrFormat = int(R->E[1].I);
  F.ThousandSeparator = Ch(2);
  F.DecimalSeparator = Ch(3);
  F.CurrencyDecimals = int(R->E[4].I);
  F.DateSeparator = Ch(5);
  F.TimeSeparator = Ch(6);
  F.ListSeparator = Ch(7);
  F.CurrencyString = Str(8);
  F.ShortDateFormat = Str(9);
  F.LongDateFormat = Str(10);
  F.TimeAMString = Str(11);
  F.TimePMString = Str(12);
  F.ShortTimeFormat = Str(13);
  F.LongTimeFormat = Str(14);
  Names(15, F.ShortMonthNames, 12);
  Names(16, F.LongMonthNames, 12);
  Names(17, F.ShortDayNames, 7);
  Names(18, F.LongDayNames, 7);
  F.TwoDigitYearCenturyWindow = int(R->E[19].I);
  return F;
}

// Fields and grids each have an Id but are asked for separately here. For other components, and
// for a null pointer, which dynamic_cast passes through as null, the result is 0.
int64_t ComponentId(const TkxComponent* C) {
  if (const auto* F = dynamic_cast<const TkxField*>(C)) return F->Id;
  if (const auto* G = dynamic_cast<const TkxCustomGrid*>(C)) return G->Id;
  return 0;
}

void DeclareOther(pascal::Compiler& C) {
  // A record value is an aggregate whose elements follow the order of the record's fields, here X
  // and then Y. Rect below does the same with left, top, right and bottom.
  C.DeclareFunction("function Point(X, Y: Integer): TPoint", [](HostCall& H) {
    auto* R = new pascal::AggObj;
    R->E = {Value::Int(IntArg(H, 0)), Value::Int(IntArg(H, 1))};
    H.Result = Value::Heap(VK::Agg, R);
  });
  C.DeclareFunction("function Rect(Left, Top, Right, Bottom: Integer): TRect", [](HostCall& H) {
    auto* R = new pascal::AggObj;
    R->E = {Value::Int(IntArg(H, 0)), Value::Int(IntArg(H, 1)), Value::Int(IntArg(H, 2)),
            Value::Int(IntArg(H, 3))};
    H.Result = Value::Heap(VK::Agg, R);
  });
  C.DeclareFunction("function GetComponentId(C: TComponent): Integer", [](HostCall& H) {
    ResultInt(H, ComponentId(&NeedObject<TkxComponent>(H, 0)));
  });
  // A component that is not a field gives an empty name and no error, so a script can use this as
  // a test. GetComponentId is stricter about its argument and goes through NeedObject.
  C.DeclareFunction("function GetComponentFieldName(C: TComponent): String", [](HostCall& H) {
    const auto* F = dynamic_cast<const TkxField*>(pascal::ObjectArg<TkxComponent>(H, 0));
    ResultStr(H, F ? F->FieldName : std::string());
  });
  C.DeclareFunction("function GetFormatSettings: TFormatSettings",
                    [](HostCall& H) { H.Result = SettingsRecord(*DefaultFormatSettings()); });
  // Replaces the default settings as a whole. To change a single item, a script takes the record
  // from GetFormatSettings, edits it and passes it back.
  C.DeclareFunction("procedure SetFormatSettings(Settings: TFormatSettings)",
                    [](HostCall& H) { SetDefaultFormatSettings(SettingsOf(H.Arg(0))); });
  C.DeclareFunction("function GetBuildDate: TDateTime",
                    [](HostCall& H) { ResultFloat(H, GetBuildDate()); });
  C.DeclareFunction("procedure DebugFile(const FileName: String; Value: Variant)", [](HostCall& H) {
    // Opens the file for each call and adds one line at the end, so earlier lines stay, and the
    // stream is closed again when the handler returns. The folder must exist already, as only the
    // file is created.
    std::ofstream F(StrArg(H, 0), std::ios::app | std::ios::binary);
    if (!F) throw EInOutError("Cannot open the file " + StrArg(H, 0));
    F << H.ArgVariant(1).AsString() << '\n';
  });
  C.DeclareFunction("function CreateGUIDString: String",
                    [](HostCall& H) { ResultStr(H, CreateGUIDString()); });
  C.DeclareFunction("function GetAppDir: String", [](HostCall& H) {
    std::string D = GetAppDir();
    // Makes sure of the closing slash, so scripts can append a file name directly.
    if (D.empty() || D.back() != '/') D += '/';
    ResultStr(H, D);
  });
}

} // namespace

// These routines keep the engine's behaviour, and only their declarations are given anew.
// Parameters marked var or out must stay at the positions the engine's handler writes to.
void DeclareDateFunctions(pascal::Compiler& C) {
  Rebind(C, "function EncodeDate(Year, Month, Day: Word): TDateTime;");
  Rebind(C, "function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime;");
  Rebind(C, "function TryEncodeDate(Year, Month, Day: Word; var Date: TDateTime): Boolean;");
  Rebind(C, "function TryEncodeTime(Hour, Min, Sec, MSec: Word; var Time: TDateTime): Boolean;");
  Rebind(C, "procedure DecodeDate(const DateTime: TDateTime; var Year, Month, Day: Word);");
  Rebind(C, "procedure DecodeTime(const DateTime: TDateTime; var Hour, Min, Sec, MSec: Word);");
  Rebind(C, "function DayOfWeek(const DateTime: TDateTime): Word;");
  Rebind(C, "function Date: TDateTime;");
  Rebind(C, "function Time: TDateTime;");
  Rebind(C, "function Now: TDateTime;");
  Rebind(C, "function DateToStr(D: TDateTime): string;");
  Rebind(C, "function StrToDate(const S: string): TDateTime;");
  Rebind(C, "function FormatDateTime(const fmt: string; D: TDateTime): string;");
}

// Registers the types and constants that the function headers use. Each type is declared before
// the one that mentions it: the name arrays come before TFormatSettings, and TCopyFileFlag before
// its set.
void DeclareGlobalConstants(pascal::Compiler& C) {
  C.DeclareType("TMonthNameArray", "array [1..12] of String");
  C.DeclareType("TWeekNameArray", "array [1..7] of String");
  // The field order is fixed by SettingsRecord and SettingsOf, which work by position and do not
  // look at the names. Swapping two fields here would silently exchange their values.
  C.DeclareType("TFormatSettings",
                "record CurrencyFormat: Byte; NegCurrFormat: Byte; ThousandSeparator: Char; "
                "DecimalSeparator: Char; CurrencyDecimals: Byte; DateSeparator: Char; "
                "TimeSeparator: Char; ListSeparator: Char; CurrencyString: string; "
                "ShortDateFormat: string; LongDateFormat: string; TimeAMString: string; "
                "TimePMString: string; ShortTimeFormat: string; LongTimeFormat: string; "
                "ShortMonthNames: TMonthNameArray; LongMonthNames: TMonthNameArray; "
                "ShortDayNames: TWeekNameArray; LongDayNames: TWeekNameArray; "
                "TwoDigitYearCenturyWindow: Word; end");
  C.DeclareType("TCopyFileFlag", "(cffOverwriteFile, cffCreateDestDirectory, cffPreserveTime)");
  C.DeclareType("TCopyFileFlags", "set of TCopyFileFlag");
  C.DeclareConst("LineEnding", "String", "#10");
  // The values repeat the C++ constants used by FileGetAttr and FileSetAttr and have to be changed
  // together with them. They are combined with "or": a hidden folder has 2 + 16 = 18. faAnyFile
  // covers the nine lowest bits, so faSymLink is not part of it.
  const std::pair<const char*, const char*> Attrs[] = {
      {"faReadOnly", "1"},   {"faHidden", "2"},   {"faSysFile", "4"},    {"faVolumeId", "8"},
      {"faDirectory", "16"}, {"faArchive", "32"}, {"faSymLink", "1024"}, {"faAnyFile", "511"}};
  for (const auto& [Name, V] : Attrs)
    C.DeclareConst(Name, "LongInt", V);
}

// Registers the functions group by group. Some headers name types such as TCopyFileFlags and
// TFormatSettings, which come from DeclareGlobalConstants, so both have to be applied to the same
// compiler.
void DeclareGlobalFunctions(pascal::Compiler& C) {
  DeclareUtf8(C);
  DeclareFiles(C);
  DeclareNumbers(C);
  DeclareAggregateFunctions(C);
  DeclareWords(C);
  DeclareDateArithmetic(C);
  DeclareStrings(C);
  DeclareHashes(C);
  DeclareVariants(C);
  DeclareOther(C);
}

} // namespace kx
