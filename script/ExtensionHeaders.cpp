/*
 * Finds "{@word" blocks in a module's text and fills or binds the function and action registries.
 * Parse moves the cursor FPos to a block, and the block methods read its items in a fixed order
 * through LineValue and LongValue, which leave FPos behind what they took. Binding looks up
 * entries that declaring added, so the declaring modules must be parsed first into the same
 * registries. Faults leave through Error, which reports the cursor's place.
 */
#include "script/ExtensionHeaders.h"

#include "base/SysUtils.h"
#include "base/Utf8.h"
#include "base/Variant.h"

#include <algorithm>

namespace kx {

namespace {

constexpr std::string_view TypeLetters = "snbdtv";

bool IsLetter(char C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}

// Every ">" between two double quotes (counted from the start) as "&gt;",
// so that the lenient reader does not end a tag inside an attribute value.
std::string EscapeQuotedGreaterThan(std::string_view S) {
  std::string R;
  R.reserve(S.size());
  bool Inside = false;
  for (char C : S) {
    if (C == '"') Inside = !Inside;
    // In <text caption="a>b"> the first ">" is escaped and the last one, after the closing quote,
    // still ends the tag.
    if (C == '>' && Inside)
      R += "&gt;";
    else
      R += C;
  }
  return R;
}

} // namespace

// --- the registries ---

TExprFunc& TExprFuncs::GetFuncs(int Index) const {
  // Checked before the cast, which would turn a negative index into a huge one.
  if (Index < 0 || Index >= Count())
    throw EListError("Extension function index out of range: " + std::to_string(Index));
  return *FItems[size_t(Index)];
}

int TExprFuncs::IndexOfName(std::string_view Name) const {
  for (size_t I = 0; I < FItems.size(); ++I)
    if (FItems[I]->Name == Name) return int(I);
  return -1;
}

TExprFunc* TExprFuncs::FindFunc(std::string_view Name) const {
  int I = IndexOfName(Name);
  return I < 0 ? nullptr : FItems[size_t(I)].get();
}

TExprFunc& TExprFuncs::AddFunc() {
  // Entries are held by pointer, so references and FindFunc results survive later additions, until
  // Clear.
  FItems.push_back(std::make_unique<TExprFunc>());
  return *FItems.back();
}

TExprAction& TExprActions::GetActions(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError("Extension action index out of range: " + std::to_string(Index));
  return *FItems[size_t(Index)];
}

TExprAction* TExprActions::FindAction(std::string_view Id) const {
  for (const auto& A : FItems)
    if (A->Id == Id) return A.get();
  return nullptr;
}

bool TExprActions::ActionExists(std::string_view Group, std::string_view Name) const {
  return std::any_of(FItems.begin(), FItems.end(), [&](const auto& A) {
    return Utf8CompareText(A->Group, Group) == 0 && Utf8CompareText(A->Name, Name) == 0;
  });
}

TExprAction& TExprActions::AddAction() {
  FItems.push_back(std::make_unique<TExprAction>());
  return *FItems.back();
}

void OffsetToLineCol(std::string_view Text, size_t Position, int& Line, int& Col) {
  const size_t Index = std::min(Position > 0 ? Position - 1 : 0, Text.size());
  Line = 1;
  size_t LineStart = 0;
  for (size_t I = 0; I < Index; ++I)
    if (Text[I] == '\n') {
      ++Line;
      LineStart = I + 1;
    }
  Col = int(Index - LineStart) + 1;
}

// --- the scan ---

void TModuleParser::Error(const std::string& Text) const {
  // After LineValue the cursor stands at the end of the line, so a complaint about a value points
  // there; a missing keyword is reported where it was expected.
  throw EModuleParserError("[Error] " + Text, FPos + 1);
}

void TModuleParser::SkipBlanks() {
  // The cast keeps bytes of UTF-8 text above 127 from being negative, and so taken for blanks,
  // where char is signed.
  while (FPos < FText.size() && static_cast<unsigned char>(FText[FPos]) <= 32)
    ++FPos;
}

// Only looks ahead: FPos is put back, because LineValue reads the keyword again. Word must be
// given in lower case, since only the text is lowered.
bool TModuleParser::OptionalKeyword(std::string_view Word) {
  const size_t Saved = FPos;
  SkipBlanks();
  const bool Found = AsciiLowerCase(FText.substr(FPos, Word.size())) == Word;
  FPos = Saved;
  return Found;
}

void TModuleParser::Keyword(std::string_view Word) {
  SkipBlanks();
  if (AsciiLowerCase(FText.substr(FPos, Word.size())) != Word)
    Error(Format("%s expected", {Variant(std::string(Word))}));
  // Only the length of Word is compared, so no blank is needed behind it: "name=X" and "name = X"
  // both work.
  FPos += Word.size();
}

std::string TModuleParser::LineValue(std::string_view Item) {
  Keyword(Item);
  Keyword("=");
  // Blanks are not skipped after "=", so an empty value stays empty instead of taking the next
  // line. The value runs to the line's end, so a closing "@}" must stand on a later line.
  const size_t End = std::min(FText.find_first_of("\r\n", FPos), FText.size());
  std::string Value(Trim(FText.substr(FPos, End - FPos)));
  FPos = End;
  return Value;
}

std::string TModuleParser::LongValue(std::string_view Item, std::string_view Terminator) {
  Keyword(Item);
  Keyword("=");
  size_t End = FPos;
  // The terminator is left for the caller to read. Without one the value takes the rest of the
  // text, and the caller's next Keyword raises the error.
  while (End < FText.size() && AsciiLowerCase(FText.substr(End, Terminator.size())) != Terminator)
    ++End;
  std::string Value(FText.substr(FPos, End - FPos));
  FPos = End;
  return Value;
}

void TModuleParser::Parse(std::string_view Text, int ModuleIndex) {
  // Only a view is kept, so the caller's text must live until Parse returns.
  FText = Text;
  FPos = 0;
  FModuleIndex = ModuleIndex;
  FInfo = {};
  while (FPos < FText.size()) {
    const size_t Open = FText.find("{@", FPos);
    if (Open == std::string_view::npos) return;
    FPos = Open + 2;
    const size_t Start = FPos;
    // The whole run of letters is taken, so "{@functions" is not mistaken for a function block.
    while (FPos < FText.size() && IsLetter(FText[FPos]))
      ++FPos;
    const std::string Word = AsciiLowerCase(FText.substr(Start, FPos - Start));
    if (Word == "function")
      FBinding ? BindFunction() : FunctionBlock();
    else if (Word == "action")
      FBinding ? BindAction() : ActionBlock();
    else if (Word == "module")
      ModuleBlock();
    // any other word (or none) is no block: the scan goes on behind it
  }
}

void TModuleParser::ModuleBlock() {
  // Filled aside, so a block that fails halfway leaves FInfo as it was; a later complete block
  // replaces an earlier one.
  TModuleInfo M;
  M.Author = LineValue("author");
  M.Version = LineValue("version");
  if (OptionalKeyword("homepage")) M.HomePage = LineValue("homepage");
  M.Description = LongValue("description", "@}");
  Keyword("@}");
  FInfo = std::move(M);
}

void TModuleParser::FunctionBlock() {
  // Names are stored in upper case, which makes the exact comparison in IndexOfName ignore ASCII
  // case here.
  const std::string OrigName = AsciiUpperCase(LineValue("origname"));
  if (OrigName.empty()) Error("Undefined origname.");
  const std::string Name = AsciiUpperCase(LineValue("name"));
  if (Name.empty()) Error("Undefined name.");
  if (FFuncs.IndexOfName(Name) >= 0) Error(Format("Duplicate function name: %s", {Variant(Name)}));
  TExprFunc& F = FFuncs.AddFunc();
  F.OrigName = OrigName;
  F.Name = Name;
  F.ModuleIndex = FModuleIndex;
  F.Args = AsciiLowerCase(LineValue("args"));
  // Letters stand without separators: "SN" becomes "sn" and passes, "s,n" is refused for its
  // comma, and an empty list means no arguments.
  if (F.Args.find_first_not_of(TypeLetters) != std::string::npos)
    Error("Function arguments may be folowing types: s, n, b, d, t, v.");
  const std::string Result = AsciiLowerCase(LineValue("result"));
  if (Result.size() >= 2) Error("Function result must be one char.");
  if (Result.size() == 1 && TypeLetters.find(Result[0]) == std::string_view::npos)
    Error("Function result may be folowing types: s, n, b, d, t, v.");
  F.ResultType = Result.empty() ? '\0' : Result[0];
  F.Group = LineValue("group");
  if (F.Group.empty()) Error("Undefined group.");
  F.Description = LongValue("description", "@}");
  Keyword("@}");
}

void TModuleParser::BindFunction() {
  const std::string Name = AsciiUpperCase(LineValue("name"));
  if (Name.empty()) Error("Undefined name.");
  TExprFunc* F = FFuncs.FindFunc(Name);
  if (!F)
    Error(Format("Function %s not found. Please check extensions module exists.", {Variant(Name)}));
  // Each function can be bound once, across all the modules that share the registry.
  if (F->Bound) Error(Format("Duplicate function name: %s", {Variant(Name)}));
  F->Bound = true;
  F->ModuleIndex = FModuleIndex;
  Keyword("@}");
}

void TModuleParser::ActionBlock() {
  const std::string Id = LineValue("id");
  if (Id.empty()) Error("Undefined ID.");
  // Unlike function names, the ID is compared as written, so "a1" and "A1" are two actions.
  if (FActions.FindAction(Id)) Error(Format("Duplicate action ID: %s", {Variant(Id)}));
  TActionTarget Target = atAll;
  if (OptionalKeyword("target")) {
    const std::string T = AsciiLowerCase(LineValue("target"));
    if (T.empty()) Error("Undefined target.");
    if (T == "form")
      Target = atForm;
    else if (T == "button")
      Target = atButton;
    else if (T == "main")
      Target = atMain;
    else if (T != "all")
      Error("Unknown target. Valid values are: form, button, main, all.");
  }
  const std::string OrigName = AsciiUpperCase(LineValue("origname"));
  if (OrigName.empty()) Error("Undefined origname.");
  const std::string Name = LineValue("name");
  if (Name.empty()) Error("Undefined name.");
  const std::string Group = LineValue("group");
  if (Group.empty()) Error("Undefined group.");
  if (FActions.ActionExists(Group, Name))
    Error(Format("The action with the name [%s] already exists in the group [%s]",
                 {Variant(Name), Variant(Group)}));
  // Added only after the checks above, so their failures leave no entry; a fault in the form or
  // description below does leave one.
  TExprAction& A = FActions.AddAction();
  A.Id = Id;
  A.Target = Target;
  A.OrigName = OrigName;
  A.ModuleIndex = FModuleIndex;
  A.Name = Name;
  A.Group = Group;
  // The form ends at the first "description=", so here no blank may stand before the equals sign,
  // and the form itself cannot contain that text.
  const std::string Ui = EscapeQuotedGreaterThan(LongValue("ui", "description="));
  try {
    // A new reader for each action, so control names need to be unique only within one form.
    TUIReader(A.Controls, A.Checks).ParseUI(Ui);
  } catch (const std::exception& E) {
    // Rethrown as a header error so that it carries a position: the end of the form, where the
    // cursor already stands, not the faulty tag.
    Error(E.what());
  }
  A.Description = LongValue("description", "@}");
  Keyword("@}");
}

void TModuleParser::BindAction() {
  const std::string Id = LineValue("id");
  if (Id.empty()) Error("Undefined ID.");
  TExprAction* A = FActions.FindAction(Id);
  if (!A)
    Error(Format("Action with ID %s not found. Please check extension module exists.",
                 {Variant(Id)}));
  if (A->Bound) Error(Format("Duplicate action ID: %s", {Variant(Id)}));
  A->Bound = true;
  // Replaces the declaring module's index, so the action now leads to the module that binds it.
  A->ModuleIndex = FModuleIndex;
  Keyword("@}");
}

} // namespace kx
