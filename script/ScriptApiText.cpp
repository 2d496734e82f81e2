// INI files and text templates in scripts.
#include "base/IniFiles.h"
#include "base/Streams.h"
#include "base/SysUtils.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiHelpers.h"
#include "script/ScriptStringList.h"
#include "script/WebTemplates.h"

namespace kx {

using namespace api;
using pascal::Method;
using A = pascal::Compiler::Access;

namespace {

// Makes INI files and text templates usable from Pascal scripts by declaring their types, methods
// and properties to the script compiler. A method declaration pairs a Pascal header with a C++
// handler, which takes its arguments from the HostCall by position, works on the C++ object and
// puts any result back into the HostCall. The handlers keep no state of their own, so what lasts
// between calls lives in the TIniFile or TTemplate object. Lists of strings go back through a list
// that the script passes in, which is emptied and refilled.
void FillList(HostCall& H, size_t I, const std::vector<std::string>& Items) {
  TStringList& L = StringsArg(H, I);
  L.BeginUpdate();
  // The old content is replaced, not extended: a list holding a and b that receives the single
  // item c ends up with c alone, and empty Items leave it empty. Items were read in full before
  // this function was entered, so an exception while reading the INI data leaves the script's list
  // as it was.
  L.Clear();
  for (const std::string& S : Items)
    L.Add(S);
  L.EndUpdate();
}

} // namespace

// Header and handler have to agree by hand: the position of a parameter in the Pascal header is
// the index its handler uses. In ReadString, Section is 0, Ident is 1 and Default is 2, so
// reordering a header means renumbering its handler.
void DeclareIniFileApi(pascal::Compiler& C) {
  using T = TIniFile;
  // The object arrives as its own parameter and is not counted among the arguments, so index 0 is
  // the first declared parameter. The lambda is generic because every handler passed to it has a
  // different type.
  auto M = [](auto Fn) { return Method<T>(std::move(Fn)); };
  // The names take their ordinals from their place here, from 0 for ifoStripComments to 5 for
  // ifoFormatSettingsActive. The constructor passes the set on as a plain number, so moving a name
  // changes which option a script switches on.
  C.DeclareType("TIniFileOption", "(ifoStripComments, ifoStripInvalid, ifoEscapeLineFeeds, "
                                  "ifoCaseSensitive, ifoStripQuotes, ifoFormatSettingsActive)");
  C.DeclareType("TIniFileOptions", "Set of TIniFileOption");
  C.DeclareClass<TIniFile>("TIniFile", "TObject");
  // There is no object yet when a constructor runs, so this handler takes the bare call and does
  // without the M wrapper.
  C.DeclareMethod(
      "TIniFile", "constructor Create(const AFileName: string; AOptions : TIniFileOptions)",
      [](HostCall& H) { pascal::CreateObject<TIniFile>(H, StrArg(H, 0), uint32_t(SetArg(H, 1))); });
  C.DeclareMethod("TIniFile", "function SectionExists(const Section: string): Boolean",
                  M([](T& F, HostCall& H) { ResultBool(H, F.SectionExists(StrArg(H, 0))); }));
  C.DeclareMethod("TIniFile", "function ReadString(const Section, Ident, Default: string): string",
                  M([](T& F, HostCall& H) {
                    ResultStr(H, F.ReadString(StrArg(H, 0), StrArg(H, 1), StrArg(H, 2)));
                  }));
  C.DeclareMethod(
      "TIniFile", "procedure WriteString(const Section, Ident, Value: String)",
      M([](T& F, HostCall& H) { F.WriteString(StrArg(H, 0), StrArg(H, 1), StrArg(H, 2)); }));
  C.DeclareMethod("TIniFile",
                  "function ReadInteger(const Section, Ident: string; Default: Longint): Longint",
                  M([](T& F, HostCall& H) {
                    ResultInt(H, F.ReadInteger(StrArg(H, 0), StrArg(H, 1), int32_t(IntArg(H, 2))));
                  }));
  // The value is cut to 32 bits before it becomes text, in keeping with Longint: 3000000000 would
  // be stored as -1294967296. WriteInt64 below keeps the full value.
  C.DeclareMethod(
      "TIniFile", "procedure WriteInteger(const Section, Ident: string; Value: Longint)",
      M([](T& F, HostCall& H) {
        F.WriteString(StrArg(H, 0), StrArg(H, 1), std::to_string(int32_t(IntArg(H, 2))));
      }));
  C.DeclareMethod("TIniFile",
                  "function ReadInt64(const Section, Ident: string; Default: Int64): Int64",
                  M([](T& F, HostCall& H) {
                    ResultInt(H, F.ReadInt64(StrArg(H, 0), StrArg(H, 1), IntArg(H, 2)));
                  }));
  C.DeclareMethod("TIniFile", "procedure WriteInt64(const Section, Ident: string; Value: Int64)",
                  M([](T& F, HostCall& H) {
                    F.WriteString(StrArg(H, 0), StrArg(H, 1), std::to_string(IntArg(H, 2)));
                  }));
  C.DeclareMethod("TIniFile",
                  "function ReadBool(const Section, Ident: string; Default: Boolean): Boolean",
                  M([](T& F, HostCall& H) {
                    ResultBool(H, F.ReadBool(StrArg(H, 0), StrArg(H, 1), BoolArg(H, 2)));
                  }));
  // Booleans are stored as the digits 1 and 0, not as words. Like the numbers and dates, they go
  // through WriteString, so a change there affects all of these writers.
  C.DeclareMethod("TIniFile", "procedure WriteBool(const Section, Ident: string; Value: Boolean)",
                  M([](T& F, HostCall& H) {
                    F.WriteString(StrArg(H, 0), StrArg(H, 1), BoolArg(H, 2) ? "1" : "0");
                  }));
  using Reader = TDateTime (T::*)(std::string_view, std::string_view, TDateTime) const;
  // Serves the three date readers, which differ only in the TIniFile method they call. R is
  // captured by copy because the handler is used after this function has returned; C and M are
  // needed only while declaring, so a reference is enough for them.
  auto DateRead = [&](const char* Header, Reader R) {
    C.DeclareMethod("TIniFile", Header, M([R](T& F, HostCall& H) {
                      ResultFloat(H, (F.*R)(StrArg(H, 0), StrArg(H, 1), FloatArg(H, 2)));
                    }));
  };
  DateRead("function ReadDate(const Section, Ident: string; Default: TDateTime): TDateTime",
           &T::ReadDate);
  DateRead("function ReadDateTime(const Section, Ident: string; Default: TDateTime): TDateTime",
           &T::ReadDateTime);
  C.DeclareMethod("TIniFile",
                  "function ReadFloat(const Section, Ident: string; Default: Double): Double",
                  M([](T& F, HostCall& H) {
                    ResultFloat(H, F.ReadFloat(StrArg(H, 0), StrArg(H, 1), FloatArg(H, 2)));
                  }));
  DateRead("function ReadTime(const Section, Ident: string; Default: TDateTime): TDateTime",
           &T::ReadTime);
  C.DeclareMethod(
      "TIniFile", "function ReadBinaryStream(const Section, Name: string; Value: TStream): Integer",
      M([](T& F, HostCall& H) {
        ResultInt(H, F.ReadBinaryStream(StrArg(H, 0), StrArg(H, 1), NeedObject<TStream>(H, 2)));
      }));
  using Writer = std::string (*)(TDateTime);
  // Counterpart of DateRead: W turns the TDateTime into text and WriteString stores it. W is a
  // plain function pointer, so the lambdas passed in must not capture anything.
  auto DateWrite = [&](const char* Header, Writer W) {
    C.DeclareMethod("TIniFile", Header, M([W](T& F, HostCall& H) {
                      F.WriteString(StrArg(H, 0), StrArg(H, 1), W(FloatArg(H, 2)));
                    }));
  };
  DateWrite("procedure WriteDate(const Section, Ident: string; Value: TDateTime)",
            [](TDateTime D) { return DateToStr(D); });
  DateWrite("procedure WriteDateTime(const Section, Ident: string; Value: TDateTime)",
            [](TDateTime D) { return DateTimeToStr(D); });
  C.DeclareMethod("TIniFile", "procedure WriteFloat(const Section, Ident: string; Value: Double)",
                  M([](T& F, HostCall& H) {
                    F.WriteString(StrArg(H, 0), StrArg(H, 1), FloatToStr(FloatArg(H, 2)));
                  }));
  DateWrite("procedure WriteTime(const Section, Ident: string; Value: TDateTime)",
            [](TDateTime D) { return TimeToStr(D); });
  C.DeclareMethod("TIniFile",
                  "procedure WriteBinaryStream(const Section, Name: string; Value: TStream)",
                  M([](T& F, HostCall& H) {
                    F.WriteBinaryStream(StrArg(H, 0), StrArg(H, 1), NeedObject<TStream>(H, 2));
                  }));
  C.DeclareMethod("TIniFile", "procedure ReadSection(const Section: string; Strings: TStrings)",
                  M([](T& F, HostCall& H) { FillList(H, 1, F.ReadSection(StrArg(H, 0))); }));
  // With no Section parameter the list is argument 0 here, while the other list readers find it at
  // 1.
  C.DeclareMethod("TIniFile", "procedure ReadSections(Strings: TStrings)",
                  M([](T& F, HostCall& H) { FillList(H, 0, F.ReadSections()); }));
  C.DeclareMethod("TIniFile",
                  "procedure ReadSectionValues(const Section: string; Strings: TStrings)",
                  M([](T& F, HostCall& H) { FillList(H, 1, F.ReadSectionValues(StrArg(H, 0))); }));
  C.DeclareMethod("TIniFile", "procedure EraseSection(const Section: string)",
                  M([](T& F, HostCall& H) { F.EraseSection(StrArg(H, 0)); }));
  C.DeclareMethod("TIniFile", "procedure DeleteKey(const Section, Ident: String)",
                  M([](T& F, HostCall& H) { F.DeleteKey(StrArg(H, 0), StrArg(H, 1)); }));
  C.DeclareMethod("TIniFile", "procedure UpdateFile", M([](T& F, HostCall&) { F.UpdateFile(); }));
  C.DeclareMethod(
      "TIniFile", "function ValueExists(const Section, Ident: string): Boolean",
      M([](T& F, HostCall& H) { ResultBool(H, F.ValueExists(StrArg(H, 0), StrArg(H, 1))); }));
  C.DeclareMethod("TIniFile", "procedure ReadSectionRaw(const Section: string; Strings: TStrings)",
                  M([](T& F, HostCall& H) { FillList(H, 1, F.ReadSectionRaw(StrArg(H, 0))); }));
  C.DeclareProperty("TIniFile", "FileName", "string", A::ReadOnly,
                    M([](T& F, HostCall& H) { ResultStr(H, F.FileName()); }));
  // No setter is passed, so a script cannot change this through the property once the object
  // exists.
  C.DeclareProperty("TIniFile", "EscapeLineFeeds", "boolean", A::ReadOnly,
                    M([](T& F, HostCall& H) { ResultBool(H, F.EscapeLineFeeds()); }));
  // A setter receives the new value as argument 0, since a property without an index has no other
  // argument.
  C.DeclareProperty("TIniFile", "CaseSensitive", "Boolean", A::ReadWrite,
                    M([](T& F, HostCall& H) { ResultBool(H, F.CaseSensitive()); }),
                    M([](T& F, HostCall& H) { F.SetCaseSensitive(BoolArg(H, 0)); }));
  C.DeclareProperty("TIniFile", "StripQuotes", "Boolean", A::ReadWrite,
                    M([](T& F, HostCall& H) { ResultBool(H, F.StripQuotes()); }),
                    M([](T& F, HostCall& H) { F.SetStripQuotes(BoolArg(H, 0)); }));
  C.DeclareProperty("TIniFile", "CacheUpdates", "Boolean", A::ReadWrite,
                    M([](T& F, HostCall& H) { ResultBool(H, F.CacheUpdates()); }),
                    M([](T& F, HostCall& H) { F.SetCacheUpdates(BoolArg(H, 0)); }));
}

void DeclareTemplateApi(pascal::Compiler& C) {
  using T = TTemplate;
  auto M = [](auto Fn) { return Method<T>(std::move(Fn)); };
  // The event type is declared ahead of OnReplaceTag, whose header refers to it by name.
  // ReplaceText is a var parameter, which is how a script's handler returns the replacement.
  C.DeclareType("TReplaceTagEvent", "Procedure(Sender : TObject; Const TagString : String; "
                                    "TagParams:TStringList; var ReplaceText : String)");
  C.DeclareClass<TTemplate>("TTemplate", "TPersistent");
  C.DeclareMethod("TTemplate", "constructor Create",
                  [](HostCall& H) { pascal::CreateObject<TTemplate>(H); });
  C.DeclareMethod("TTemplate", "Function HasContent: Boolean",
                  M([](T& X, HostCall& H) { ResultBool(H, X.HasContent()); }));
  C.DeclareMethod("TTemplate", "Function GetContent: String",
                  M([](T& X, HostCall& H) { ResultStr(H, X.GetContent()); }));
  C.DeclareMethod("TTemplate", "procedure ClearTags", M([](T& X, HostCall&) { X.ClearTags(); }));
  // Declares a string property straight on a data member, so an assignment changes the field and
  // triggers nothing else. With Cut set, the new value passes through CutDelimiter first, and a
  // script reading the property back sees the result of that, not necessarily what it assigned.
  auto Text = [&](const char* Name, std::string T::*Field, bool Cut) {
    C.DeclareProperty("TTemplate", Name, "String", A::ReadWrite,
                      M([Field](T& X, HostCall& H) { ResultStr(H, X.*Field); }),
                      M([Field, Cut](T& X, HostCall& H) {
                        X.*Field = Cut ? TTemplate::CutDelimiter(StrArg(H, 0)) : StrArg(H, 0);
                      }));
  };
  Text("StartDelimiter", &T::StartDelimiter, true);
  Text("EndDelimiter", &T::EndDelimiter, true);
  Text("ParamStartDelimiter", &T::ParamStartDelimiter, true);
  Text("ParamEndDelimiter", &T::ParamEndDelimiter, true);
  Text("ParamValueSeparator", &T::ParamValueSeparator, true);
  // FileName and Template are stored exactly as given; shortening a path or a whole text like a
  // delimiter would damage it.
  Text("FileName", &T::FileName, false);
  Text("Template", &T::Template, false);
  pascal::DeclareEvent(C, "TTemplate", "property OnReplaceTag: TReplaceTagEvent read write",
                       &T::OnReplaceTag);
  // The type text names the value type first and the index type second: a Variant found by a
  // String. The index is argument 0, which moves the assigned value to argument 1.
  C.DeclareProperty("TTemplate", "Tags", "Variant String", A::ReadWrite,
                    M([](T& X, HostCall& H) { H.SetResult(X.Tag(StrArg(H, 0))); }),
                    M([](T& X, HostCall& H) { X.SetTag(StrArg(H, 0), H.ArgVariant(1)); }));
  // Reaches the tags by number instead of name. The index is narrowed to int and handed on, so
  // TTemplate decides which numbers are valid.
  C.DeclareProperty(
      "TTemplate", "TagByIndex", "Variant Integer", A::ReadWrite,
      M([](T& X, HostCall& H) { H.SetResult(X.TagByIndex(int(IntArg(H, 0)))); }),
      M([](T& X, HostCall& H) { X.SetTagByIndex(int(IntArg(H, 0)), H.ArgVariant(1)); }));
  C.DeclareProperty("TTemplate", "TagCount", "Integer", A::ReadOnly,
                    M([](T& X, HostCall& H) { ResultInt(H, X.TagCount()); }));
}

} // namespace kx
