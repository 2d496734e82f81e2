/*
 * Keeps a JSON document as a tree whose containers own their children, each child pointing back to
 * its parent, and converts between such trees and text. ParseJson passes the parser's events to a
 * builder that gathers items on shared lists and moves them into a container when it closes;
 * FormatJSON walks a tree with a stack of frames. Children added or replaced one at a time go
 * through CheckAttach, which guards against cycles, second parents and too much depth, while
 * parsing and cloning attach directly. Formatting, freeing and detaching work from explicit lists
 * instead of recursion.
 */
#include "base/JsonTree.h"

#include "base/SysUtils.h"
#include "base/Utf8.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <unordered_set>

namespace kx {

namespace {

// Marked noreturn so that functions with a result, such as the base Items, can end in this call.
[[noreturn]] void IndexError(int Index) {
  throw EListError("List index (" + std::to_string(Index) + ") out of bounds");
}

double TextToFloat(const std::string& S) {
  // A copy is changed, so the point is the decimal separator here whatever the process-wide
  // settings say, and those settings stay as they were.
  TFormatSettings FS = *DefaultFormatSettings();
  FS.DecimalSeparator = '.';
  double V = 0;
  if (!TryStrToFloat(S, V, FS))
    throw EConvertError("'" + S + "' is not a valid floating point value");
  return V;
}

int64_t RoundToInt64(double V) {
  // With the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  double R = std::nearbyint(V); // to even, as Pascal's Round
  // The bounds are -2^63 and 2^63 as doubles. The upper one is excluded because the largest
  // int64_t is one less, and the negated form also catches NaN, which fails both comparisons;
  // casting such values would be undefined.
  if (!(R >= -9.2233720368547758e18 && R < 9.2233720368547758e18))
    throw EConvertError("Cannot convert the float to an integer");
  return int64_t(R);
}

} // namespace

// --- the base node -----------------------------------------------------------------

void TJSONData::ConvertError() const {
  throw EConvertError(std::string("Cannot convert data from ") + TypeText() + " value");
}

// A node without children has no valid index, so this default rejects whatever it is given.
TJSONData* TJSONData::Items(int Index) const {
  IndexError(Index);
}
void TJSONData::SetItems(int Index, std::unique_ptr<TJSONData>) {
  IndexError(Index);
}
// From here on the defaults throw; a node type overrides the conversions it supports.
Variant TJSONData::GetValue() const {
  ConvertError();
}
void TJSONData::SetValue(const Variant&) {
  ConvertError();
}
std::string TJSONData::AsString() const {
  ConvertError();
}
void TJSONData::SetAsString(const std::string&) {
  ConvertError();
}
double TJSONData::AsFloat() const {
  ConvertError();
}
void TJSONData::SetAsFloat(double) {
  ConvertError();
}
int64_t TJSONData::AsInt64() const {
  ConvertError();
}
void TJSONData::SetAsInt64(int64_t) {
  ConvertError();
}
bool TJSONData::AsBoolean() const {
  ConvertError();
}
void TJSONData::SetAsBoolean(bool) {
  ConvertError();
}

std::string TJSONData::AsJSON() const {
  // The writer's default style is the single-line form of both containers.
  return FormatJSON(foSingleLineArray | foSingleLineObject, 0);
}

// The formatter writes arrays and objects itself and calls this for the other node types.
void TJSONData::AppendValueText(std::string&, bool) const {}

void TJSONData::TakeChildren(std::vector<std::unique_ptr<TJSONData>>&) {}

// Counts levels including this node, by recursion: a plain value has height 1, and [1,[2]] has
// height 3.
int TJSONData::Height() const {
  int H = 0;
  for (int I = 0; I < Count(); ++I)
    H = std::max(H, Items(I)->Height());
  return H + 1;
}

void TJSONData::Detached() {
  // Only a root is ever detached (a script frees the trees it owns); it
  // detaches the whole tree in one walk, without a stack frame per level,
  // and the nodes below it have nothing more to do.
  if (FParent) return;
  // The list holds plain pointers and takes no ownership. The nodes on it still have their
  // FParent, so Detached called on one of them returns at the check above.
  std::vector<TJSONData*> Work;
  for (int I = 0; I < Count(); ++I)
    Work.push_back(Items(I));
  while (!Work.empty()) {
    TJSONData* N = Work.back();
    Work.pop_back();
    N->Detach();
    for (int I = 0; I < N->Count(); ++I)
      Work.push_back(N->Items(I));
  }
}

// The root has depth 1, so this counts the nodes from here up to the root, both included.
int TJSONData::Depth() const {
  int D = 1;
  for (const TJSONData* P = FParent; P; P = P->FParent)
    ++D;
  return D;
}

// Callers run this before they change anything, so a refused child leaves the container as it was.
void TJSONData::CheckAttach(const TJSONData* Child) const {
  if (!Child) throw EJSON("Cannot add nil to a JSON " + std::string(TypeText()));
  if (Child->FParent) throw EJSON("The JSON value already belongs to an array or object");
  // A child without a parent may still be the root of the tree this node lies in. Attaching it
  // would close a loop of owners, so the whole chain of parents is compared.
  for (const TJSONData* P = this; P; P = P->FParent)
    if (P == Child) throw EJSON("A JSON value cannot be added to itself or below itself");
  // Depth counts this container and Height counts the child, so the sum is the deepest new level:
  // a container at depth 3 with a child of height 2 reaches level 5.
  if (Depth() + Child->Height() > JsonMaxDepth)
    throw EJSON("JSON nesting deeper than " + std::to_string(JsonMaxDepth) + " levels");
}

TJSONData* TJSONData::FindPath(std::string_view Path) {
  std::string NotFound;
  return DoFindPath(Path, NotFound);
}

TJSONData* TJSONData::GetPath(std::string_view Path) {
  std::string NotFound;
  TJSONData* R = DoFindPath(Path, NotFound);
  // NotFound holds the rest of the path from the failing step on. If a.b.c fails at b, the message
  // names .b.c, with its leading dot.
  if (!R)
    throw EJSON("Path \"" + std::string(Path) + "\" invalid: element \"" + NotFound +
                "\" not found.");
  return R;
}

// A node without children matches the empty path alone; anything left over is reported as not
// found.
TJSONData* TJSONData::DoFindPath(std::string_view Path, std::string& NotFound) {
  if (Path.empty()) return this;
  NotFound = std::string(Path);
  return nullptr;
}

// --- formatting ----------------------------------------------------------------------

// Writes a tree as FormatJSON's text, keeping the open containers on a stack
// of its own, so the depth of a tree costs no stack.
class TJsonFormatter {
public:
  // Names are followed by " : " normally, by ":" with foSkipWhiteSpace, and by ": " when
  // foFormatFloat is set as well. A negative indent size counts as 0.
  TJsonFormatter(uint32_t Options, int IndentSize)
      : FOptions(Options), FIndent(std::max(IndentSize, 0)),
        FIndentChar((Options & foUseTabchar) ? '\t' : ' '), FSkip(Options & foSkipWhiteSpace),
        FSep(!FSkip                      ? " : "
             : (Options & foFormatFloat) ? ": "
                                         : ":"),
        FPlainFloat(Options & foFormatFloat) {}

  // A plain root value is written by the first call and leaves the stack empty. Otherwise each
  // pass either writes one item of the innermost open container or closes that container.
  std::string Run(const TJSONData& Root) {
    Value(Root);
    while (!FStack.empty()) {
      TFrame& F = FStack.back();
      if (F.Next == F.Count) {
        // Close must come before the pop: it reads the frame and takes the indentation from the
        // stack size.
        Close(F);
        FStack.pop_back();
        continue;
      }
      // Next moves on before the child is written, so when the child is a container, this frame
      // resumes at the following item once the child has closed.
      const size_t I = F.Next++;
      const TJSONData* Child;
      if (F.Object) {
        const auto& M = F.Object->FItems[I];
        BeforeItem(F, I);
        if (FOptions & foDoNotQuoteMembers)
          FOut += M.Name;
        else
          AppendJsonQuoted(FOut, M.Name);
        FOut += FSep;
        Child = M.Value.get();
      } else {
        BeforeItem(F, I);
        Child = F.Array->FItems[I].get();
      }
      Value(*Child); // may push F's child: F is not used after this
    }
    // FOut is a member, so a plain return would copy the text. The formatter has no text left
    // afterwards and serves for one run.
    return std::move(FOut);
  }

private:
  // One of Array and Object is set and the other is null, which also tells Close which bracket to
  // write. Count is taken when the container opens, so the tree must not change during a run.
  struct TFrame {
    const TJSONArray* Array;
    const TJSONObject* Object;
    size_t Count;
    size_t Next;
    bool SingleLine;
  };

  // Writes a value, or opens a container whose items the loop writes.
  void Value(const TJSONData& N) {
    switch (N.JSONType()) {
    case jtArray: {
      const auto& A = static_cast<const TJSONArray&>(N);
      // Empty containers are finished here and get no frame, so they stay on one line in every
      // style and each frame has at least one item.
      if (A.FItems.empty()) {
        FOut += "[]";
        return;
      }
      const bool Single = FOptions & foSingleLineArray;
      FOut += Single ? "[" : "[\n";
      FStack.push_back(TFrame{&A, nullptr, A.FItems.size(), 0, Single});
      return;
    }
    case jtObject: {
      const auto& O = static_cast<const TJSONObject&>(N);
      if (O.FItems.empty()) {
        FOut += "{}";
        return;
      }
      const bool Single = FOptions & foSingleLineObject;
      // The blank after the brace is matched by the one Close writes before the closing brace.
      FOut += !Single ? "{\n" : FSkip ? "{" : "{ ";
      FStack.push_back(TFrame{nullptr, &O, O.FItems.size(), 0, Single});
      return;
    }
    default:
      N.AppendValueText(FOut, FPlainFloat);
    }
  }

  // The separator before item I of the container on top of the stack, and
  // the indentation of its line.
  void BeforeItem(const TFrame& F, size_t I) {
    if (F.SingleLine) {
      if (I) FOut += FSkip ? "," : ", ";
      return;
    }
    if (I) FOut += ",\n";
    // The container's own frame is already on the stack, so the size is the level of its items:
    // those of the root are indented once.
    Indent(FStack.size());
  }

  void Close(const TFrame& F) {
    if (F.SingleLine) {
      FOut += F.Array ? "]" : FSkip ? "}" : " }";
      return;
    }
    FOut += '\n';
    // The closing bracket lines up with the line that opened the container, one level further out
    // than the items.
    Indent(FStack.size() - 1);
    FOut += F.Array ? ']' : '}';
  }

  // Indentation of a line at nesting Level, written from a fixed run of
  // blanks or tabs.
  void Indent(size_t Level) {
    static const std::string Blanks(256, ' '), Tabs(256, '\t');
    const std::string& Run = FIndentChar == '\t' ? Tabs : Blanks;
    // The width is computed in 64 bits and written in pieces of at most 256 characters: 600 blanks
    // go out as 256, 256 and 88.
    for (uint64_t N = uint64_t(FIndent) * Level; N;) {
      const size_t Part = size_t(std::min<uint64_t>(N, Run.size()));
      FOut.append(Run.data(), Part);
      N -= Part;
    }
  }

  const uint32_t FOptions;
  const int FIndent;
  const char FIndentChar;
  const bool FSkip;
  const char* const FSep;
  const bool FPlainFloat;
  std::string FOut;
  std::vector<TFrame> FStack;
};

std::string TJSONData::FormatJSON(uint32_t Options, int IndentSize) const {
  // The float option writes every float in its plain form, as if each were
  // marked for the call (marks are never left set afterwards).
  return TJsonFormatter(Options, IndentSize).Run(*this);
}

// --- values -----------------------------------------------------------------------

void TJSONNumber::SetAsString(const std::string& S) {
  // The integer form is tried first because a double would lose digits of large integers. Text
  // that is neither an integer nor a float ends in EConvertError.
  int64_t I = 0;
  if (TryStrToInt64(S, I))
    SetAsInt64(I);
  else
    SetAsFloat(TextToFloat(S));
}

std::unique_ptr<TJSONData> TJSONIntegerNumber::Clone() const {
  return std::make_unique<TJSONIntegerNumber>(Value);
}
void TJSONIntegerNumber::SetAsFloat(double V) {
  Value = RoundToInt64(V);
}
std::unique_ptr<TJSONData> TJSONInt64Number::Clone() const {
  return std::make_unique<TJSONInt64Number>(Value);
}

std::unique_ptr<TJSONData> TJSONQWordNumber::Clone() const {
  return std::make_unique<TJSONQWordNumber>(Value);
}
// Above 2^63 - 1 the result is a double with 53 significant bits, so the last decimal digits can
// differ from the stored value.
Variant TJSONQWordNumber::GetValue() const {
  // The server's Variant holds signed 64-bit integers; larger ones go as floats.
  if (Value > uint64_t(std::numeric_limits<int64_t>::max())) return Variant(double(Value));
  return Variant(int64_t(Value));
}
void TJSONQWordNumber::SetAsFloat(double V) {
  Value = uint64_t(RoundToInt64(V));
}
std::unique_ptr<TJSONData> TJSONFloatNumberEx::Clone() const {
  auto C = std::make_unique<TJSONFloatNumberEx>(Value);
  // The mark is copied too, so that the clone prints in the same form as its original.
  C->PlainFloat = PlainFloat;
  return C;
}
int64_t TJSONFloatNumberEx::AsInt64() const {
  return RoundToInt64(Value);
}

std::unique_ptr<TJSONData> TJSONString::Clone() const {
  return std::make_unique<TJSONString>(Value);
}
double TJSONString::AsFloat() const {
  return TextToFloat(Value);
}
// Stores the long form: 1.5 becomes the string 1.5000000000000000E+000.
void TJSONString::SetAsFloat(double V) {
  Value = JsonFloatText(V, false);
}
int64_t TJSONString::AsInt64() const {
  return StrToInt64(Value);
}
// Text other than the two words is read as a number: "0.0" is false, "2" is true, and anything
// that is not a number throws.
bool TJSONString::AsBoolean() const {
  if (SameText(Value, "true")) return true;
  if (SameText(Value, "false")) return false;
  return TextToFloat(Value) != 0;
}

std::unique_ptr<TJSONData> TJSONBoolean::Clone() const {
  return std::make_unique<TJSONBoolean>(Value);
}
void TJSONBoolean::SetAsString(const std::string& S) {
  Value = Variant(S).AsBoolean();
}

std::unique_ptr<TJSONData> TJSONNull::Clone() const {
  return std::make_unique<TJSONNull>();
}

// --- freeing -----------------------------------------------------------------------

// A container hands its children to the list before it goes, so no
// destructor recurses however deep the tree.
void TJSONData::FreeNodes(std::vector<std::unique_ptr<TJSONData>>& Work) {
  // N hands its children to the list while it is still alive and is destroyed at the end of the
  // pass. By then it has no items, so its own destructor returns at once.
  while (!Work.empty()) {
    std::unique_ptr<TJSONData> N = std::move(Work.back());
    Work.pop_back();
    N->TakeChildren(Work);
  }
}

TJSONArray::~TJSONArray() {
  if (FItems.empty()) return;
  // The element types match, so the whole vector is moved in one step; an object must first take
  // the values out of its members.
  std::vector<std::unique_ptr<TJSONData>> Work = std::move(FItems);
  FreeNodes(Work);
}

void TJSONArray::TakeChildren(std::vector<std::unique_ptr<TJSONData>>& Out) {
  for (auto& I : FItems)
    Out.push_back(std::move(I));
  // Moving leaves null pointers behind; clearing them makes the container empty, which is what its
  // destructor tests.
  FItems.clear();
}

TJSONObject::~TJSONObject() {
  if (FItems.empty()) return;
  std::vector<std::unique_ptr<TJSONData>> Work;
  TakeChildren(Work);
  FreeNodes(Work);
}

void TJSONObject::TakeChildren(std::vector<std::unique_ptr<TJSONData>>& Out) {
  for (TMember& M : FItems)
    Out.push_back(std::move(M.Value));
  FItems.clear();
}

// --- arrays -----------------------------------------------------------------------

// A copy is valid where its original was: its items are attached unchecked.
std::unique_ptr<TJSONData> TJSONArray::Clone() const {
  auto C = std::make_unique<TJSONArray>();
  C->FItems.reserve(FItems.size());
  for (const auto& I : FItems) {
    C->FItems.push_back(I->Clone());
    // The copy's address does not change when its unique_ptr is returned, so the children's parent
    // pointers stay right.
    C->FItems.back()->FParent = C.get();
  }
  return C;
}

TJSONData* TJSONArray::Items(int Index) const {
  if (Index < 0 || Index >= Count()) IndexError(Index);
  return FItems[size_t(Index)].get();
}

// The index and the new value are checked first. The assignment then destroys the old item with
// everything below it, so pointers into that subtree end here.
void TJSONArray::SetItems(int Index, std::unique_ptr<TJSONData> Value) {
  if (Index < 0 || Index >= Count()) IndexError(Index);
  CheckAttach(Value.get());
  Value->FParent = this;
  FItems[size_t(Index)] = std::move(Value);
}

int TJSONArray::Add(std::unique_ptr<TJSONData> Value) {
  CheckAttach(Value.get());
  Value->FParent = this;
  FItems.push_back(std::move(Value));
  return Count() - 1;
}

void TJSONArray::Insert(int Index, std::unique_ptr<TJSONData> Value) {
  // Index may equal Count(), which appends; the other index checks stop one short of that.
  if (Index < 0 || Index > Count()) IndexError(Index);
  CheckAttach(Value.get());
  Value->FParent = this;
  FItems.insert(FItems.begin() + Index, std::move(Value));
}

void TJSONArray::Delete(int Index) {
  if (Index < 0 || Index >= Count()) IndexError(Index);
  // Frees the item and its subtree; the items after it move down by one.
  FItems.erase(FItems.begin() + Index);
}

void TJSONArray::Exchange(int Index1, int Index2) {
  if (Index1 < 0 || Index1 >= Count()) IndexError(Index1);
  if (Index2 < 0 || Index2 >= Count()) IndexError(Index2);
  // The owning pointers change places and no node moves, so the parent pointers need no update.
  std::swap(FItems[size_t(Index1)], FItems[size_t(Index2)]);
}

// An item that is not in this array is ignored without an error.
void TJSONArray::Remove(const TJSONData* Item) {
  int I = IndexOf(Item);
  if (I >= 0) Delete(I);
}

// Compares node addresses, not values: an equal number stored in another node is not found.
int TJSONArray::IndexOf(const TJSONData* Item) const {
  for (size_t I = 0; I < FItems.size(); ++I)
    if (FItems[I].get() == Item) return int(I);
  return -1;
}

// Takes one [index] off the front and passes the rest to that item: for [1].name, item 1 gets
// .name.
TJSONData* TJSONArray::DoFindPath(std::string_view Path, std::string& NotFound) {
  if (Path.empty()) return this;
  if (Path[0] != '[') {
    NotFound = std::string(Path);
    return nullptr;
  }
  size_t Close = Path.find(']');
  int Index = -1;
  // The order of the tests matters: the bracket must be found before its position is used, and
  // Close > 1 rejects []. A bad or out-of-range index counts as not found instead of raising the
  // list index error.
  bool Ok = Close != std::string_view::npos && Close > 1 &&
            TryStrToInt(Path.substr(1, Close - 1), Index) && Index >= 0 && Index < Count();
  if (!Ok) {
    NotFound = std::string(Path);
    return nullptr;
  }
  return FItems[size_t(Index)]->DoFindPath(Path.substr(Close + 1), NotFound);
}

// --- objects ----------------------------------------------------------------------

std::unique_ptr<TJSONData> TJSONObject::Clone() const {
  auto C = std::make_unique<TJSONObject>();
  C->FItems.reserve(FItems.size());
  for (const TMember& M : FItems) {
    C->FItems.push_back(TMember{M.Name, M.Value->Clone()});
    C->FItems.back().Value->FParent = C.get();
  }
  return C;
}

TJSONData* TJSONObject::Items(int Index) const {
  if (Index < 0 || Index >= Count()) IndexError(Index);
  return FItems[size_t(Index)].Value.get();
}

void TJSONObject::SetItems(int Index, std::unique_ptr<TJSONData> Value) {
  if (Index < 0 || Index >= Count()) IndexError(Index);
  CheckAttach(Value.get());
  Value->FParent = this;
  // Only the value is replaced; the member keeps its name and its position.
  FItems[size_t(Index)].Value = std::move(Value);
}

const std::string& TJSONObject::Names(int Index) const {
  if (Index < 0 || Index >= Count()) IndexError(Index);
  return FItems[size_t(Index)].Name;
}

// A linear search for an exact match. Add and the parser refuse duplicate names, so the first
// match is the one wanted.
int TJSONObject::IndexOfName(std::string_view Name) const {
  for (size_t I = 0; I < FItems.size(); ++I)
    if (FItems[I].Name == Name) return int(I);
  return -1;
}

TJSONData* TJSONObject::Find(std::string_view Name) const {
  int I = IndexOfName(Name);
  return I < 0 ? nullptr : FItems[size_t(I)].Value.get();
}

// Like Find, but a missing member raises an error instead of giving nullptr.
TJSONData* TJSONObject::Elements(std::string_view Name) const {
  TJSONData* D = Find(Name);
  if (!D) throw EJSON("Unknown object member: \"" + std::string(Name) + "\"");
  return D;
}

int TJSONObject::Add(const std::string& Name, std::unique_ptr<TJSONData> Value) {
  // Checked before the value is attached, so a duplicate leaves the object unchanged.
  if (IndexOfName(Name) >= 0) throw EJSON("Duplicate object member: \"" + Name + "\"");
  CheckAttach(Value.get());
  Value->FParent = this;
  FItems.push_back(TMember{Name, std::move(Value)});
  return Count() - 1;
}

// An existing member keeps its place in the order, a new one goes to the end.
void TJSONObject::SetElements(const std::string& Name, std::unique_ptr<TJSONData> Value) {
  int I = IndexOfName(Name);
  if (I < 0)
    Add(Name, std::move(Value));
  else
    SetItems(I, std::move(Value));
}

void TJSONObject::Delete(int Index) {
  if (Index < 0 || Index >= Count()) IndexError(Index);
  FItems.erase(FItems.begin() + Index);
}

void TJSONObject::Remove(const TJSONData* Item) {
  int I = IndexOf(Item);
  if (I >= 0) Delete(I);
}

int TJSONObject::IndexOf(const TJSONData* Item) const {
  for (size_t I = 0; I < FItems.size(); ++I)
    if (FItems[I].Value.get() == Item) return int(I);
  return -1;
}

// Takes one name off the front and lets its value resolve the rest. For a[0].b this object looks
// up a, the array receives [0].b, and item 0 receives .b.
TJSONData* TJSONObject::DoFindPath(std::string_view Path, std::string& NotFound) {
  if (Path.empty()) return this;
  std::string_view N = Path;
  if (N[0] == '.') N.remove_prefix(1);
  size_t End = N.find_first_of(".[");
  // The name ends at the next dot or bracket, so a member whose name contains either cannot be
  // reached by a path.
  std::string_view Name = N.substr(0, End == std::string_view::npos ? N.size() : End);
  TJSONData* D = Find(Name);
  if (!D) {
    NotFound = std::string(Path);
    return nullptr;
  }
  // The delimiter stays at the front of the rest, because an array needs its bracket and an object
  // drops the dot itself.
  return D->DoFindPath(N.substr(Name.size()), NotFound);
}

// --- parsing ---------------------------------------------------------------------

// Builds the tree from nlohmann-json's SAX events. The items of the open
// containers wait on two lists of their own; a container takes them when it
// closes, in one allocation of the right size and without the checks of a
// script's Add (the parser keeps the depth and the member names in check).
class TJsonBuilder {
public:
  std::unique_ptr<TJSONData> Root;
  std::string Error;

  // Each handler returns true to go on; false makes the parser stop.
  bool null() { return Put(std::make_unique<TJSONNull>()); }
  bool boolean(bool V) { return Put(std::make_unique<TJSONBoolean>(V)); }
  // Values that fit 32 bits get the smaller integer type. The parser sends negative integers here
  // and the others to number_unsigned.
  bool number_integer(int64_t V) {
    if (V >= INT32_MIN && V <= INT32_MAX) return Put(std::make_unique<TJSONIntegerNumber>(V));
    return Put(std::make_unique<TJSONInt64Number>(V));
  }
  // Picks the first type that holds the value: 3000000000 is past the 32-bit limit and becomes an
  // Int64 node, and from 2^63 on a QWord node is needed.
  bool number_unsigned(uint64_t V) {
    if (V <= uint64_t(INT32_MAX)) return Put(std::make_unique<TJSONIntegerNumber>(int64_t(V)));
    if (V <= uint64_t(INT64_MAX)) return Put(std::make_unique<TJSONInt64Number>(int64_t(V)));
    return Put(std::make_unique<TJSONQWordNumber>(V));
  }
  bool number_float(double V, const std::string&) {
    return Put(std::make_unique<TJSONFloatNumberEx>(V));
  }
  bool string(std::string& V) { return Put(std::make_unique<TJSONString>(std::move(V))); }
  bool binary(std::vector<uint8_t>&) { return Fail("binary values are not JSON"); }
  bool start_object(size_t) { return Open(std::make_unique<TJSONObject>()); }
  // The name waits in the level until its value arrives; Put then checks it for duplicates and
  // stores both.
  bool key(std::string& K) {
    FLevels.back().Key = std::move(K);
    return true;
  }
  // This object's members are the tail of FMembers from First on, since inner objects have already
  // removed theirs. In {"a":{"b":1},"c":2} the inner object has First 1 and takes b; the outer one
  // later takes a and c.
  bool end_object() {
    TLevel& L = FLevels.back();
    auto& Items = static_cast<TJSONObject*>(L.Node)->FItems;
    Items.reserve(FMembers.size() - L.First);
    for (size_t I = L.First; I < FMembers.size(); ++I) {
      FMembers[I].Value->FParent = L.Node;
      Items.push_back(std::move(FMembers[I]));
    }
    // Drops the emptied entries but keeps the list's capacity for the containers that follow.
    FMembers.erase(FMembers.begin() + std::ptrdiff_t(L.First), FMembers.end());
    FLevels.pop_back();
    return true;
  }
  bool start_array(size_t) { return Open(std::make_unique<TJSONArray>()); }
  // Works like end_object on the list of array items. L refers into FLevels, so the level is
  // popped last.
  bool end_array() {
    TLevel& L = FLevels.back();
    auto& Items = static_cast<TJSONArray*>(L.Node)->FItems;
    Items.reserve(FItems.size() - L.First);
    for (size_t I = L.First; I < FItems.size(); ++I) {
      FItems[I]->FParent = L.Node;
      Items.push_back(std::move(FItems[I]));
    }
    FItems.erase(FItems.begin() + std::ptrdiff_t(L.First), FItems.end());
    FLevels.pop_back();
    return true;
  }
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& E) {
    return Fail(E.what());
  }

private:
  // An open container: its node, where its items start on their list, and
  // for an object the name of the next member and, once it has many, a set
  // of its names (so a large object is checked for duplicates in linear
  // time).
  struct TLevel {
    // Not an owner: the node belongs to Root or to an entry of a waiting list. When a list grows
    // its unique_ptrs move but the node stays, so the pointer remains valid.
    TJSONData* Node;
    bool IsObject;
    size_t First;
    std::string Key;
    std::unique_ptr<std::unordered_set<std::string>> Names;
  };
  static constexpr size_t ManyMembers = 32;

  // Keeps the first message and returns false, so a handler can stop the parse by returning this
  // call.
  bool Fail(std::string Msg) {
    if (Error.empty()) Error = std::move(Msg);
    return false;
  }
  // True when the open object already has a member named L.Key.
  bool Duplicate(TLevel& L) {
    const size_t N = FMembers.size() - L.First;
    // Up to 31 members are scanned directly, which needs no allocation. When a value arrives and
    // 32 are already there, the set is filled with their names and used from then on.
    if (!L.Names && N < ManyMembers) {
      for (size_t I = L.First; I < FMembers.size(); ++I)
        if (FMembers[I].Name == L.Key) return true;
      return false;
    }
    if (!L.Names) {
      L.Names = std::make_unique<std::unordered_set<std::string>>();
      for (size_t I = L.First; I < FMembers.size(); ++I)
        L.Names->insert(FMembers[I].Name);
    }
    // One call both tests and records the name: insert reports false in second when the name was
    // already present.
    return !L.Names->insert(L.Key).second;
  }
  bool TooDeep() {
    return Fail("JSON nesting deeper than " + std::to_string(JsonMaxDepth) + " levels");
  }
  // Adds V to the open container (or makes it the root). A value counts as
  // a level of its own, as when a script attaches it.
  bool Put(std::unique_ptr<TJSONData> V) {
    if (FLevels.empty()) {
      Root = std::move(V);
      return true;
    }
    TLevel& L = FLevels.back();
    // Must come before the push below, which moves L.Key away.
    if (L.IsObject && Duplicate(L)) return Fail("Duplicate object member: \"" + L.Key + "\"");
    // The value would be at level FLevels.size() + 1. With a limit of 3, a value inside two open
    // arrays is accepted and one inside three is refused.
    if (FLevels.size() >= size_t(JsonMaxDepth)) return TooDeep();
    if (L.IsObject)
      FMembers.push_back(TJSONObject::TMember{std::move(L.Key), std::move(V)});
    else
      FItems.push_back(std::move(V));
    return true;
  }
  bool Open(std::unique_ptr<TJSONData> V) {
    if (FLevels.size() >= size_t(JsonMaxDepth)) return TooDeep();
    // Taken before the move, which leaves V empty.
    TJSONData* Raw = V.get();
    const bool IsObject = Raw->JSONType() == jtObject;
    if (!Put(std::move(V))) return false;
    // The list size is read after Put, so the container's own entry in its parent lies before
    // First and is not taken as one of its items.
    FLevels.push_back(TLevel{Raw, IsObject, IsObject ? FMembers.size() : FItems.size(), {}, {}});
    return true;
  }

  std::vector<TLevel> FLevels;
  std::vector<std::unique_ptr<TJSONData>> FItems;
  std::vector<TJSONObject::TMember> FMembers;
};

// Errors reach the caller as EJSON, whether the parser throws or a handler stops it. On failure
// the builder frees the part of the tree already built.
std::unique_ptr<TJSONData> ParseJson(std::string_view Text) {
  TJsonBuilder B;
  bool Ok = false;
  try {
    Ok = nlohmann::json::sax_parse(Text.begin(), Text.end(), &B);
  } catch (const nlohmann::json::exception& E) {
    throw EJSON(E.what());
  }
  if (!Ok || !B.Root) throw EJSON(B.Error.empty() ? "Invalid JSON text" : B.Error);
  return std::move(B.Root);
}

// --- escaping ------------------------------------------------------------------------

std::string JsonEscape(std::string_view S, bool Strict) {
  std::string Q = JsonQuote(S);
  // The quoted text has at least its two quotes, so the length cannot go below zero; an empty S
  // gives an empty result.
  std::string R = Q.substr(1, Q.size() - 2);
  // Done after quoting, since a backslash added earlier would itself be escaped: a/b becomes a\/b.
  if (Strict) R = StringReplaceAll(R, "/", "\\/");
  return R;
}

std::string JsonUnescape(std::string_view S) {
  std::string R;
  R.reserve(S.size());
  // Reads four hex digits starting at At, each shifting the value by four bits: 00e9 gives 0xE9.
  // Too few characters or a character that is not a hex digit throws.
  auto Hex4 = [&](size_t At) -> char32_t {
    if (At + 4 > S.size()) throw EJSON("Invalid escape in JSON string");
    char32_t V = 0;
    for (size_t K = At; K < At + 4; ++K) {
      char C = S[K];
      V <<= 4;
      if (C >= '0' && C <= '9')
        V |= char32_t(C - '0');
      else if (C >= 'a' && C <= 'f')
        V |= char32_t(C - 'a' + 10);
      else if (C >= 'A' && C <= 'F')
        V |= char32_t(C - 'A' + 10);
      else
        throw EJSON("Invalid escape in JSON string");
    }
    return V;
  };
  for (size_t I = 0; I < S.size(); ++I) {
    // A backslash at the very end has nothing to escape and is copied as it is.
    if (S[I] != '\\' || I + 1 >= S.size()) {
      R += S[I];
      continue;
    }
    char E = S[++I];
    switch (E) {
    case 'b':
      R += '\b';
      break;
    case 'f':
      R += '\f';
      break;
    case 'n':
      R += '\n';
      break;
    case 'r':
      R += '\r';
      break;
    case 't':
      R += '\t';
      break;
    case 'u': {
      char32_t Cp = Hex4(I + 1);
      I += 4;
      if (Cp >= 0xD800 && Cp < 0xDC00 && I + 2 < S.size() && S[I + 1] == '\\' && S[I + 2] == 'u') {
        char32_t Lo = Hex4(I + 3);
        if (Lo >= 0xDC00 && Lo < 0xE000) {
          Cp = 0x10000 + ((Cp - 0xD800) << 10) + (Lo - 0xDC00);
          I += 6;
        }
      }
      // A surrogate left without its partner is not a character and has no valid UTF-8 form, so it
      // becomes the replacement character.
      if (Cp >= 0xD800 && Cp < 0xE000) Cp = 0xFFFD;
      AppendUtf8(R, Cp);
      break;
    }
    default:
      R += E;
      break; // \" \\ \/ and any other character stand for themselves
    }
  }
  return R;
}

} // namespace kx
