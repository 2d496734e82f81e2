// TStringList: storage, name=value access, line and delimited texts, sorting.
#include "base/StringList.h"

#include "base/Exceptions.h"
#include "base/Utf8.h"

#include <algorithm>
#include <numeric>

namespace kx {

namespace {

[[noreturn]] void SortedListError() {
  throw EListError("Operation not allowed on sorted list");
}

} // namespace

// Runs before a modification, so a handler that raises leaves the items untouched. The FSorting
// test comes first and holds during an update batch too: a comparison callback that tries to
// change the list gets an exception.
void TStringList::Changing() {
  if (FSorting) throw EListError("The list cannot be changed while it is sorted");
  if (FUpdateCount == 0 && OnChanging) OnChanging.Fn();
}

void TStringList::Changed() {
  if (FUpdateCount == 0 && OnChange) OnChange.Fn();
}

// Only the call that brings the count to zero fires OnChange, so nested batches report once. A
// surplus call does nothing.
void TStringList::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0) Changed();
}

namespace {

// Holds BeginUpdate for a scope, so a failing batch still ends it.
struct TUpdateScope {
  TStringList& L;
  explicit TUpdateScope(TStringList& List) : L(List) { L.BeginUpdate(); }
  ~TUpdateScope() { L.EndUpdate(); }
};

} // namespace

void TStringList::CheckIndex(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError("List index (" + std::to_string(Index) + ") out of bounds");
}

// Checks nothing and fires no event: callers pass an Index from 0 to Count and wrap it in Changing
// and Changed.
void TStringList::InsertItem(int Index, std::string_view S, void* Obj) {
  FItems.insert(FItems.begin() + Index, TItem{std::string(S), Obj});
}

int TStringList::Add(std::string_view S) {
  return AddObject(S, nullptr);
}

// An unsorted list appends and ignores FDuplicates. A sorted one takes the place from Find, so an
// accepted duplicate lands before the items equal to it. With dupIgnore the existing index comes
// back and Obj is not stored.
int TStringList::AddObject(std::string_view S, void* Obj) {
  if (!FSorted) {
    Changing();
    FItems.push_back(TItem{std::string(S), Obj});
    Changed();
    return Count() - 1;
  }
  int Index = 0;
  if (Find(S, Index)) {
    if (FDuplicates == dupIgnore) return Index;
    if (FDuplicates == dupError) throw EListError("String list does not allow duplicates");
  }
  Changing();
  InsertItem(Index, S, Obj);
  Changed();
  return Index;
}

void TStringList::AddStrings(const TStringList& Other) {
  // Adding the list to itself would grow FItems while the loop below walks it, so a copy is walked
  // instead.
  if (&Other == this) {
    TStringList Copy(Other);
    AddStrings(Copy);
    return;
  }
  TUpdateScope U(*this);
  for (const TItem& I : Other.FItems)
    AddObject(I.Str, I.Obj);
}

void TStringList::Insert(int Index, std::string_view S) {
  InsertObject(Index, S, nullptr);
}

void TStringList::InsertObject(int Index, std::string_view S, void* Obj) {
  if (FSorted) SortedListError();
  // Index may equal Count here, which appends; CheckIndex would refuse it.
  if (Index < 0 || Index > Count())
    throw EListError("List index (" + std::to_string(Index) + ") out of bounds");
  Changing();
  InsertItem(Index, S, Obj);
  Changed();
}

void TStringList::Delete(int Index) {
  CheckIndex(Index);
  Changing();
  FItems.erase(FItems.begin() + Index);
  Changed();
}

void TStringList::Clear() {
  // Emptying an empty list fires no events.
  if (FItems.empty()) return;
  Changing();
  FItems.clear();
  Changed();
}

void TStringList::Exchange(int Index1, int Index2) {
  if (FSorted) SortedListError();
  CheckIndex(Index1);
  CheckIndex(Index2);
  Changing();
  std::swap(FItems[size_t(Index1)], FItems[size_t(Index2)]);
  Changed();
}

// NewIndex is the item's final position, counted after its removal: in a, b, c, d, Move(0, 2)
// first leaves b, c, d and then gives b, c, a, d.
void TStringList::Move(int CurIndex, int NewIndex) {
  if (FSorted) SortedListError();
  CheckIndex(CurIndex);
  CheckIndex(NewIndex);
  Changing();
  TItem Item = std::move(FItems[size_t(CurIndex)]);
  FItems.erase(FItems.begin() + CurIndex);
  FItems.insert(FItems.begin() + NewIndex, std::move(Item));
  Changed();
}

// Takes over the items and their object pointers only; the sort flag and the other settings stay
// this list's own. A sorted list is sorted again, because Find relies on the order and Other may
// have a different one.
void TStringList::Assign(const TStringList& Other) {
  if (&Other == this) return;
  TUpdateScope U(*this);
  Changing();
  FItems = Other.FItems;
  if (FSorted) Sort();
  Changed();
}

const std::string& TStringList::Strings(int Index) const {
  CheckIndex(Index);
  return FItems[size_t(Index)].Str;
}

void TStringList::SetStrings(int Index, std::string_view S) {
  if (FSorted) SortedListError();
  CheckIndex(Index);
  Changing();
  FItems[size_t(Index)].Str = S;
  Changed();
}

void* TStringList::Objects(int Index) const {
  CheckIndex(Index);
  return FItems[size_t(Index)].Obj;
}

// Allowed on a sorted list, since objects play no part in the order.
void TStringList::SetObjects(int Index, void* Obj) {
  CheckIndex(Index);
  Changing();
  FItems[size_t(Index)].Obj = Obj;
  Changed();
}

int TStringList::IndexOf(std::string_view S) const {
  if (FSorted) {
    int Index = 0;
    return Find(S, Index) ? Index : -1;
  }
  for (int I = 0; I < Count(); ++I)
    if (DoCompareText(FItems[size_t(I)].Str, S) == 0) return I;
  return -1;
}

int TStringList::IndexOfObject(const void* Obj) const {
  for (int I = 0; I < Count(); ++I)
    if (FItems[size_t(I)].Obj == Obj) return I;
  return -1;
}

// Scans from the start even when the list is sorted, because the order is that of whole strings,
// not of names. Items without a separator are passed over, and the first match wins.
int TStringList::IndexOfName(std::string_view Name) const {
  for (int I = 0; I < Count(); ++I) {
    const std::string& S = FItems[size_t(I)].Str;
    size_t P = S.find(FNameValueSeparator);
    if (P == std::string::npos) continue;
    if (DoCompareText(std::string_view(S).substr(0, P), Name) == 0) return I;
  }
  return -1;
}

std::string TStringList::Names(int Index) const {
  const std::string& S = Strings(Index);
  size_t P = S.find(FNameValueSeparator);
  return P == std::string::npos ? std::string() : S.substr(0, P);
}

std::string TStringList::Values(std::string_view Name) const {
  int Index = IndexOfName(Name);
  return Index < 0 ? std::string() : ValueFromIndex(Index);
}

// An empty Value deletes the item, or does nothing when the name is absent, so this method never
// stores a name with an empty value.
void TStringList::SetValues(std::string_view Name, std::string_view Value) {
  int Index = IndexOfName(Name);
  if (Value.empty()) {
    if (Index >= 0) Delete(Index);
    return;
  }
  std::string Item = std::string(Name) + FNameValueSeparator + std::string(Value);
  if (Index < 0) {
    Add(Item);
    return;
  }
  // The new text may belong elsewhere in the order, so the item is removed and added again. Its
  // object pointer is read first, because Delete discards it.
  if (FSorted) {
    void* Obj = FItems[size_t(Index)].Obj;
    Delete(Index);
    AddObject(Item, Obj);
    return;
  }
  Changing();
  FItems[size_t(Index)].Str = std::move(Item);
  Changed();
}

// Splits at the first separator: with "=", a=b=c has the value b=c. An item without one is
// returned whole, while Names gives an empty string for it.
std::string TStringList::ValueFromIndex(int Index) const {
  const std::string& S = Strings(Index);
  size_t P = S.find(FNameValueSeparator);
  return P == std::string::npos ? S : S.substr(P + 1);
}

void TStringList::SetValueFromIndex(int Index, std::string_view Value) {
  CheckIndex(Index);
  if (Value.empty()) {
    Delete(Index);
    return;
  }
  std::string Item = Names(Index) + FNameValueSeparator + std::string(Value);
  if (FSorted) {
    void* Obj = FItems[size_t(Index)].Obj;
    Delete(Index);
    AddObject(Item, Obj);
    return;
  }
  Changing();
  FItems[size_t(Index)].Str = std::move(Item);
  Changed();
}

// Every item ends with a line feed, the last one too, so a single empty item gives a text
// different from that of an empty list.
std::string TStringList::Text() const {
  std::string R;
  for (const TItem& I : FItems) {
    R += I.Str;
    R += '\n';
  }
  return R;
}

// Accepts LF, CR and CR LF as line breaks. A final break starts no further item: "a\n\nb\n" gives
// a, an empty item and b. S must not point into this list's own strings, since Clear destroys them
// before S is read.
void TStringList::SetText(std::string_view S) {
  TUpdateScope U(*this);
  Clear();
  size_t Start = 0;
  for (size_t I = 0; I < S.size(); ++I) {
    if (S[I] != '\n' && S[I] != '\r') continue;
    Add(S.substr(Start, I - Start));
    if (S[I] == '\r' && I + 1 < S.size() && S[I + 1] == '\n') ++I;
    Start = I + 1;
  }
  if (Start < S.size()) Add(S.substr(Start));
}

std::string TStringList::DelimitedTextWith(char Delim, char Quote) const {
  // Without the quotes, one empty item would read back as an empty list.
  if (Count() == 1 && FItems[0].Str.empty()) return std::string(2, Quote);
  std::string R;
  for (int I = 0; I < Count(); ++I) {
    const std::string& S = FItems[size_t(I)].Str;
    if (I > 0) R += Delim;
    // Blanks and control characters need quotes only when the list is not strict, because only
    // then does the reader break items at them.
    bool NeedsQuotes = std::any_of(S.begin(), S.end(), [&](char C) {
      return C == '\0' || C == Delim || C == Quote ||
             (!FStrictDelimiter && static_cast<unsigned char>(C) <= ' ');
    });
    if (!NeedsQuotes) {
      R += S;
      continue;
    }
    R += Quote;
    for (char C : S) {
      if (C == Quote) R += Quote;
      R += C;
    }
    R += Quote;
  }
  return R;
}

// Reverses DelimitedTextWith. Outside strict mode blanks separate items as well: a b,"c ""d""",
// with the comma at its end gives a, b, c "d" and an empty item. S must not point into this list's
// strings, because Clear runs first.
void TStringList::SetDelimitedTextWith(std::string_view S, char Delim, char Quote) {
  TUpdateScope U(*this);
  Clear();
  const bool Strict = FStrictDelimiter;
  // Delim is excluded so that a tab or space used as the delimiter is not skipped as a blank,
  // which would lose empty items.
  auto IsBlank = [&](size_t I) {
    return !Strict && static_cast<unsigned char>(S[I]) <= ' ' && S[I] != Delim;
  };
  size_t I = 0;
  auto SkipBlanks = [&] {
    while (I < S.size() && IsBlank(I))
      ++I;
  };
  SkipBlanks();
  if (I >= S.size()) return;
  for (;;) {
    std::string Item;
    if (I < S.size() && S[I] == Quote) {
      ++I;
      // A doubled quote stands for one quote character, a single one closes the item. Without a
      // closing quote the item takes the rest of S.
      while (I < S.size()) {
        if (S[I] == Quote) {
          if (I + 1 < S.size() && S[I + 1] == Quote) {
            Item += Quote;
            I += 2;
            continue;
          }
          ++I;
          break;
        }
        Item += S[I++];
      }
    }
    // Text after a closing quote, or an unquoted item, runs to the next break.
    while (I < S.size() && S[I] != Delim && !IsBlank(I))
      Item += S[I++];
    Add(Item);
    SkipBlanks();
    if (I >= S.size()) return;
    if (S[I] == Delim) {
      ++I;
      SkipBlanks();
      // A delimiter at the very end announces one more, empty item; the loop would otherwise end
      // without it.
      if (I >= S.size()) {
        Add("");
        return;
      }
    }
  }
}

std::string TStringList::DelimitedText() const {
  return DelimitedTextWith(FDelimiter, FQuoteChar);
}

void TStringList::SetDelimitedText(std::string_view S) {
  SetDelimitedTextWith(S, FDelimiter, FQuoteChar);
}

std::string TStringList::CommaText() const {
  return DelimitedTextWith(',', '"');
}

void TStringList::SetCommaText(std::string_view S) {
  SetDelimitedTextWith(S, ',', '"');
}

// A bottom-up merge sort: runs of Width items are merged pairwise from A into B, then the two swap
// roles and Width doubles. Five items take passes of width 1, 2 and 4. Fewer than two items return
// without firing events.
void TStringList::MergeSort(const std::function<int(const TItem&, const TItem&)>& Compare) {
  if (FSorting) throw EListError("The list cannot be changed while it is sorted");
  if (FItems.size() < 2) return;
  Changing();
  // The items are sorted in a copy and put back only when every comparison
  // succeeded: a comparison that raises leaves the list as it was.
  std::vector<TItem> A = FItems, B(A.size());
  FSorting = true;
  try {
    const size_t N = A.size();
    for (size_t Width = 1; Width < N; Width *= 2) {
      for (size_t Lo = 0; Lo < N; Lo += 2 * Width) {
        // Both bounds are clamped for the last runs: with N = 5, Width = 2 and Lo = 4, Mid and Hi
        // are both 5, so the lone item is just copied over.
        size_t Mid = std::min(Lo + Width, N), Hi = std::min(Lo + 2 * Width, N);
        size_t I = Lo, J = Mid, K = Lo;
        // The right item goes first only when strictly smaller, so equal items keep their relative
        // order.
        while (I < Mid && J < Hi)
          B[K++] = std::move(Compare(A[J], A[I]) < 0 ? A[J++] : A[I++]);
        while (I < Mid)
          B[K++] = std::move(A[I++]);
        while (J < Hi)
          B[K++] = std::move(A[J++]);
      }
      A.swap(B);
    }
  } catch (...) {
    // Left set, the flag would make every later Changing raise.
    FSorting = false;
    throw;
  }
  FSorting = false;
  FItems = std::move(A);
  Changed();
}

void TStringList::Sort() {
  MergeSort([this](const TItem& A, const TItem& B) { return DoCompareText(A.Str, B.Str); });
}

// Compare receives this list and two positions in it, and a negative result puts the first
// position ahead. For c, a, b the positions 0, 1, 2 end up as 1, 2, 0, and the items are rebuilt
// as a, b, c.
void TStringList::CustomSort(const std::function<int(const TStringList&, int, int)>& Compare) {
  // The caller's order compares positions of the list as it is: the
  // positions are sorted, then the items rebuilt in their order.
  std::vector<size_t> Order(FItems.size());
  std::iota(Order.begin(), Order.end(), size_t(0));
  if (FSorting) throw EListError("The list cannot be changed while it is sorted");
  std::vector<size_t> Buf(Order.size());
  FSorting = true;
  try {
    const size_t N = Order.size();
    for (size_t Width = 1; Width < N; Width *= 2) {
      for (size_t Lo = 0; Lo < N; Lo += 2 * Width) {
        size_t Mid = std::min(Lo + Width, N), Hi = std::min(Lo + 2 * Width, N);
        size_t I = Lo, J = Mid, K = Lo;
        while (I < Mid && J < Hi)
          Buf[K++] = Compare(*this, int(Order[J]), int(Order[I])) < 0 ? Order[J++] : Order[I++];
        while (I < Mid)
          Buf[K++] = Order[I++];
        while (J < Hi)
          Buf[K++] = Order[J++];
      }
      Order.swap(Buf);
    }
  } catch (...) {
    FSorting = false;
    throw;
  }
  FSorting = false;
  // Must come after FSorting is cleared, since Changing raises while it is set.
  Changing();
  std::vector<TItem> Sorted;
  Sorted.reserve(FItems.size());
  for (size_t I : Order)
    Sorted.push_back(std::move(FItems[I]));
  FItems = std::move(Sorted);
  Changed();
}

void TStringList::SetSorted(bool B) {
  // Sorts before the flag is set, so a sort that raises leaves the list marked unsorted. Switching
  // the flag off keeps the current order.
  if (B && !FSorted) Sort();
  FSorted = B;
}

void TStringList::SetCaseSensitive(bool B) {
  if (B == FCaseSensitive) return;
  FCaseSensitive = B;
  // The flag changes what DoCompareText returns, so the old order may no longer suit the binary
  // search in Find.
  if (FSorted) Sort();
}

// Index is set even when nothing matches: to Count for an unsorted list, to the insertion place
// for a sorted one.
bool TStringList::Find(std::string_view S, int& Index) const {
  if (!FSorted) {
    for (int I = 0; I < Count(); ++I) {
      if (DoCompareText(FItems[size_t(I)].Str, S) != 0) continue;
      Index = I;
      return true;
    }
    Index = Count();
    return false;
  }
  // Finds the first item not less than S. In a, c, e a search for d tests c, then e, and ends with
  // Index 2 and false; a search for c ends with Index 1 and true. Among equal items it stops at
  // the first.
  int Lo = 0, Hi = Count();
  while (Lo < Hi) {
    int Mid = Lo + (Hi - Lo) / 2;
    if (DoCompareText(FItems[size_t(Mid)].Str, S) < 0)
      Lo = Mid + 1;
    else
      Hi = Mid;
  }
  Index = Lo;
  return Lo < Count() && DoCompareText(FItems[size_t(Lo)].Str, S) == 0;
}

// The one comparison behind sorting, searching and name lookup, so they agree on which texts are
// equal.
int TStringList::DoCompareText(std::string_view S1, std::string_view S2) const {
  return FCaseSensitive ? Utf8CompareStr(S1, S2) : Utf8CompareText(S1, S2);
}

} // namespace kx
