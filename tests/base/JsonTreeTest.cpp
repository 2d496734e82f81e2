// The text of JSON trees as scripts format them, and trees at the depth
// limit: parsed, written and freed without a stack frame per level.
#include "base/JsonTree.h"

#include "base/CompilerQuirks.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cmath>
#include <functional>
#include <string>

namespace kx {
namespace {

// Options is a set of fo flags joined by "|". Indent is the number of blanks per level, or of tabs
// with foUseTabchar.
struct TFormatCase {
  const char* Name;
  const char* In; // parsed
  uint32_t Options;
  int Indent;
  std::string Out;
};

// The names are not in alphabetical order, so a tree that sorted its members would fail. The
// object inside the array shows how the two single-line options act on each other.
const char* const kMixed = R"({"z":1,"a":[1,{"k":null}],"m":true})";
const char* const kEmpties = R"({"a":[],"b":{},"c":[{}]})";
// 1 and -3 have no decimal point and stay integers under each float option. The -0.0 keeps its
// sign in the library form but is written as 0.0 with foFormatFloat.
const char* const kFloats = "[2.5,1,0.1,-0.0,1e20,1e-300,12345678.9,-3]";

// Single-line containers still count as levels for what is broken into lines inside them. In
// SingleLineArrayIndentsTheObjectInside "k" is on level 3, so with an indent of 2 it has six
// blanks and its closing brace four. An empty container stays "[]" or "{}" under all options. In
// WideIndentComesInPieces the two levels need 300 and 600 blanks.
const TFormatCase kFormatCases[] = {
    {"EmptyArray", "[]", 0, 2, "[]"},
    {"EmptyObject", "{}", 0, 2, "{}"},
    {"EmptyContainersInside", kEmpties, 0, 2,
     "{\n  \"a\" : [],\n  \"b\" : {},\n  \"c\" : [\n    {}\n  ]\n}"},
    {"EmptyContainersSingleLine", kEmpties, foSingleLineArray | foSingleLineObject, 2,
     "{ \"a\" : [], \"b\" : {}, \"c\" : [{}] }"},
    {"EmptyContainersCompact", kEmpties, foSkipWhiteSpace | foSingleLineArray | foSingleLineObject,
     2, "{\"a\":[],\"b\":{},\"c\":[{}]}"},
    {"MembersKeepTheirOrder", kMixed, 0, 3,
     "{\n   \"z\" : 1,\n   \"a\" : [\n      1,\n      {\n         \"k\" : null\n      }\n   ],\n"
     "   \"m\" : true\n}"},
    {"SingleLineArrayIndentsTheObjectInside", kMixed, foSingleLineArray, 2,
     "{\n  \"z\" : 1,\n  \"a\" : [1, {\n      \"k\" : null\n    }],\n  \"m\" : true\n}"},
    {"SingleLineObjectIndentsTheArrayInside", kMixed, foSingleLineObject, 2,
     "{ \"z\" : 1, \"a\" : [\n    1,\n    { \"k\" : null }\n  ], \"m\" : true }"},
    {"SkipWhiteSpace", kMixed, foSkipWhiteSpace, 1,
     "{\n \"z\":1,\n \"a\":[\n  1,\n  {\n   \"k\":null\n  }\n ],\n \"m\":true\n}"},
    {"SkipWhiteSpaceWithFloatOptionKeepsABlank", kMixed, foSkipWhiteSpace | foFormatFloat, 1,
     "{\n \"z\": 1,\n \"a\": [\n  1,\n  {\n   \"k\": null\n  }\n ],\n \"m\": true\n}"},
    {"Tabs", kMixed, foUseTabchar, 1,
     "{\n\t\"z\" : 1,\n\t\"a\" : [\n\t\t1,\n\t\t{\n\t\t\t\"k\" : null\n\t\t}\n\t],\n"
     "\t\"m\" : true\n}"},
    {"UnquotedMembers", kMixed, foDoNotQuoteMembers | foSingleLineObject, 0,
     "{ z : 1, a : [\n1,\n{ k : null }\n], m : true }"},
    {"NegativeIndentIsNone", kMixed, 0, -4,
     "{\n\"z\" : 1,\n\"a\" : [\n1,\n{\n\"k\" : null\n}\n],\n\"m\" : true\n}"},
    {"WideIndentComesInPieces", "[[1]]", 0, 300,
     "[\n" + std::string(300, ' ') + "[\n" + std::string(600, ' ') + "1\n" + std::string(300, ' ') +
         "]\n]"},
    {"FloatsInTheLibraryForm", kFloats, foSingleLineArray, 0,
     "[2.5000000000000000E+000, 1, 1.0000000000000001E-001, -0.0000000000000000E+000, "
     "1.0000000000000000E+020, 1.0000000000000000E-300, 1.2345678900000000E+007, -3]"},
    {"FloatOptionWritesPlainFloats", kFloats, foSingleLineArray | foFormatFloat, 0,
     "[2.5, 1, 0.1, 0.0, 1E20, 1E-300, 12345678.9, -3]"},
    {"LargeIntegers", R"({"big":9223372036854775807,"u":18446744073709551615,"n":-2147483649})",
     foSingleLineObject, 0,
     "{ \"big\" : 9223372036854775807, \"u\" : 18446744073709551615, \"n\" : -2147483649 }"},
    {"Escapes", R"(["q\"b\\s/\b\f\n\r\t\u0001\u001f\u007f"])", foSingleLineArray, 0,
     "[\"q\\\"b\\\\s/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\"]"},
    {"UnicodeEscapesBecomeUtf8", R"({"\u00e9\u0416\ud83d\ude00":"\u00e9\u0416\ud83d\ude00"})",
     foSingleLineObject, 0, "{ \"éЖ😀\" : \"éЖ😀\" }"},
    {"MemberNamesAreEscaped", R"({"a\nb":1})", foSingleLineObject, 0, "{ \"a\\nb\" : 1 }"},
    {"UnquotedMembersAreWrittenAsTheyAre", R"({"a\nb":1})",
     foSingleLineObject | foDoNotQuoteMembers, 0, "{ a\nb : 1 }"},
};

class JsonFormat : public ::testing::TestWithParam<TFormatCase> {};

TEST_P(JsonFormat, Text) {
  const TFormatCase& C = GetParam();
  std::unique_ptr<TJSONData> D = ParseJson(C.In);
  const std::string Out = D->FormatJSON(C.Options, C.Indent);
  EXPECT_EQ(Out, C.Out);
  // A copy writes the same text; AsJSON is the single-line form.
  EXPECT_EQ(D->Clone()->FormatJSON(C.Options, C.Indent), Out);
  // The options and indent of the row must have no effect on AsJSON.
  EXPECT_EQ(D->AsJSON(), D->FormatJSON(foSingleLineArray | foSingleLineObject, 0));
}

INSTANTIATE_TEST_SUITE_P(Cases, JsonFormat, ::testing::ValuesIn(kFormatCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Names and values are both repaired. 0xD0 starts a two-byte character, but "x" cannot continue
// it, so only the first byte is replaced and the "x" stays. NaN is written as null with
// foFormatFloat too.
TEST(JsonTree, InvalidUtf8BecomesTheReplacementCharacter) {
  TJSONObject O;
  O.Add("n\xff", std::make_unique<TJSONString>("\xd0x"));
  O.Add("nan", std::make_unique<TJSONFloatNumberEx>(std::nan("")));
  EXPECT_EQ(O.FormatJSON(foSingleLineObject | foFormatFloat, 0),
            "{ \"n\xEF\xBF\xBD\" : \"\xEF\xBF\xBDx\", \"nan\" : null }");
}

// 999 arrays around a number make 1000 levels, and so do 1000 arrays with nothing inside. One more
// of either gives 1001 and must raise. Nested(2, "1") is "[[1]]".
TEST(JsonTree, ParserCountsTheInnermostValueAsALevel) {
  auto Nested = [](int Arrays, const std::string& Inner) {
    return std::string(size_t(Arrays), '[') + Inner + std::string(size_t(Arrays), ']');
  };
  EXPECT_EQ(ParseJson(Nested(999, "1"))->Height(), JsonMaxDepth);
  EXPECT_EQ(ParseJson(Nested(1000, ""))->Height(), JsonMaxDepth);
  for (const std::string& Deep : {Nested(1000, "1"), Nested(1001, "")}) {
    try {
      ParseJson(Deep);
      ADD_FAILURE() << "parsed " << Deep.size() << " bytes";
    } catch (const EJSON& E) {
      EXPECT_STREQ(E.what(), "JSON nesting deeper than 1000 levels");
    }
  }
}

// The text is kept without its closing brace so that each round can add one more member. The
// duplicates are an early name and the last one, and their value is an array, so the name alone
// must cause the refusal.
TEST(JsonTree, LargeObjectsRefuseDuplicateMembers) {
  std::string T = "{";
  for (int I = 0; I < 100; ++I)
    T += (I ? ",\"m" : "\"m") + std::to_string(I) + "\":" + std::to_string(I);
  auto D = ParseJson(T + "}");
  // The text starts with "{", so the root is an object and the cast holds.
  auto* O = static_cast<TJSONObject*>(D.get());
  ASSERT_EQ(O->Count(), 100);
  EXPECT_EQ(O->Names(0), "m0");
  EXPECT_EQ(O->Names(99), "m99");
  for (const char* Dup : {"m3", "m99"}) {
    try {
      ParseJson(T + ",\"" + Dup + "\":[1]}");
      ADD_FAILURE() << Dup;
    } catch (const EJSON& E) {
      EXPECT_EQ(E.what(), std::string("Duplicate object member: \"") + Dup + "\"");
    }
  }
}

// Runs Fn on a thread with a small stack: a walk that took a frame per level
// of a tree at the depth limit would overflow it.
void OnSmallStack(const std::function<void()>& Fn) {
  pthread_attr_t Attr;
  pthread_attr_init(&Attr);
  // 128 KiB over 1000 levels leaves about 131 bytes per level, too little for a call frame on
  // each.
  pthread_attr_setstacksize(&Attr, 128 * 1024);
  pthread_t T;
  // A lambda without captures converts to the plain function pointer that pthread_create takes, so
  // Fn has to come in through the void pointer.
  auto Run = [](void* P) -> void* {
    (*static_cast<const std::function<void()>*>(P))();
    return nullptr;
  };
  // ASSERT_EQ returns from this function when it fails, so the function must return void; Fn then
  // never ran. The const_cast only fits the parameter type, as Run casts back to const.
  ASSERT_EQ(pthread_create(&T, &Attr, Run, const_cast<std::function<void()>*>(&Fn)), 0);
  pthread_attr_destroy(&Attr);
  // Fn and the variables it captures by reference belong to the caller, so the thread must end
  // before this function returns.
  pthread_join(T, nullptr);
}

TEST(JsonTree, DeepTreesNeedNoStackPerLevel) {
  const int N = JsonMaxDepth;
  // Arrays inside arrays, the innermost empty; objects likewise.
  std::string Arrays = std::string(size_t(N), '[') + std::string(size_t(N), ']');
  std::string Objects;
  // N - 1 objects are opened here and the "{}" below is the last, N levels in all. For N = 3 the
  // text is {"k":{"k":{}}}.
  for (int I = 1; I < N; ++I)
    Objects += "{\"k\":";
  Objects += "{}" + std::string(size_t(N - 1), '}');
  // The one-item-per-line text with one blank per level.
  std::string ArraysText;
  // The innermost array is empty and stays on one line, so only N - 1 arrays get lines of their
  // own for the brackets. For N = 3 the lines are "[", " [", "  []", " ]" and "]".
  for (int L = 0; L < N - 1; ++L)
    ArraysText += std::string(size_t(L), ' ') + "[\n";
  ArraysText += std::string(size_t(N - 1), ' ') + "[]";
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  for (int L = N - 2; L >= 0; --L)
    ArraysText += "\n" + std::string(size_t(L), ' ') + "]";
  KX_GCC12_NO_FALSE_RESTRICT_END

  std::string Formatted, Single, ObjectsCompact;
  OnSmallStack([&] {
    std::unique_ptr<TJSONData> A = ParseJson(Arrays);
    Formatted = A->FormatJSON(0, 1);
    Single = A->AsJSON();
    // Freed here, on the small stack, because destroying the tree must not recurse either; O is
    // freed at the end of the same function. Only the strings leave the thread.
    A.reset();
    std::unique_ptr<TJSONData> O = ParseJson(Objects);
    ObjectsCompact = O->FormatJSON(foSkipWhiteSpace | foSingleLineObject, 0);
  });
  EXPECT_EQ(Formatted, ArraysText);
  // With no items beside each other the single-line form has no blanks, so it equals the parsed
  // text.
  EXPECT_EQ(Single, Arrays);
  EXPECT_EQ(ObjectsCompact, Objects);
}

} // namespace
} // namespace kx
