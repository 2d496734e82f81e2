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

void TStringList::CheckIndex(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError("List index (" + std::to_string(Index) + ") out of bounds");
}

void TStringList::InsertItem(int Index, std::string_view S, void* Obj) {
  FItems.insert(FItems.begin() + Index, TItem{std::string(S), Obj});
}

int TStringList::Add(std::string_view S) {
  return AddObject(S, nullptr);
}

int TStringList::AddObject(std::string_view S, void* Obj) {
  if (!FSorted) {
    FItems.push_back(TItem{std::string(S), Obj});
    return Count() - 1;
  }
  int Index = 0;
  if (Find(S, Index)) {
    if (FDuplicates == dupIgnore) return Index;
    if (FDuplicates == dupError) throw EListError("String list does not allow duplicates");
  }
  InsertItem(Index, S, Obj);
  return Index;
}

void TStringList::AddStrings(const TStringList& Other) {
  if (&Other == this) {
    TStringList Copy(Other);
    AddStrings(Copy);
    return;
  }
  for (const TItem& I : Other.FItems)
    AddObject(I.Str, I.Obj);
}

void TStringList::Insert(int Index, std::string_view S) {
  InsertObject(Index, S, nullptr);
}

void TStringList::InsertObject(int Index, std::string_view S, void* Obj) {
  if (FSorted) SortedListError();
  if (Index < 0 || Index > Count())
    throw EListError("List index (" + std::to_string(Index) + ") out of bounds");
  InsertItem(Index, S, Obj);
}

void TStringList::Delete(int Index) {
  CheckIndex(Index);
  FItems.erase(FItems.begin() + Index);
}

void TStringList::Clear() {
  FItems.clear();
}

void TStringList::Exchange(int Index1, int Index2) {
  if (FSorted) SortedListError();
  CheckIndex(Index1);
  CheckIndex(Index2);
  std::swap(FItems[size_t(Index1)], FItems[size_t(Index2)]);
}

void TStringList::Move(int CurIndex, int NewIndex) {
  if (FSorted) SortedListError();
  CheckIndex(CurIndex);
  CheckIndex(NewIndex);
  TItem Item = std::move(FItems[size_t(CurIndex)]);
  FItems.erase(FItems.begin() + CurIndex);
  FItems.insert(FItems.begin() + NewIndex, std::move(Item));
}

void TStringList::Assign(const TStringList& Other) {
  if (&Other == this) return;
  FItems = Other.FItems;
  if (FSorted) Sort();
}

const std::string& TStringList::Strings(int Index) const {
  CheckIndex(Index);
  return FItems[size_t(Index)].Str;
}

void TStringList::SetStrings(int Index, std::string_view S) {
  if (FSorted) SortedListError();
  CheckIndex(Index);
  FItems[size_t(Index)].Str = S;
}

void* TStringList::Objects(int Index) const {
  CheckIndex(Index);
  return FItems[size_t(Index)].Obj;
}

void TStringList::SetObjects(int Index, void* Obj) {
  CheckIndex(Index);
  FItems[size_t(Index)].Obj = Obj;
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
  if (FSorted) {
    void* Obj = FItems[size_t(Index)].Obj;
    Delete(Index);
    AddObject(Item, Obj);
    return;
  }
  FItems[size_t(Index)].Str = std::move(Item);
}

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
  FItems[size_t(Index)].Str = std::move(Item);
}

std::string TStringList::Text() const {
  std::string R;
  for (const TItem& I : FItems) {
    R += I.Str;
    R += '\n';
  }
  return R;
}

void TStringList::SetText(std::string_view S) {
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
  if (Count() == 1 && FItems[0].Str.empty()) return std::string(2, Quote);
  std::string R;
  for (int I = 0; I < Count(); ++I) {
    const std::string& S = FItems[size_t(I)].Str;
    if (I > 0) R += Delim;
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

void TStringList::SetDelimitedTextWith(std::string_view S, char Delim, char Quote) {
  Clear();
  const bool Strict = FStrictDelimiter;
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

void TStringList::Sort() {
  std::stable_sort(FItems.begin(), FItems.end(), [this](const TItem& A, const TItem& B) {
    return DoCompareText(A.Str, B.Str) < 0;
  });
}

void TStringList::CustomSort(const std::function<int(const TStringList&, int, int)>& Compare) {
  std::vector<int> Order(FItems.size());
  std::iota(Order.begin(), Order.end(), 0);
  std::stable_sort(Order.begin(), Order.end(),
                   [&](int A, int B) { return Compare(*this, A, B) < 0; });
  std::vector<TItem> Sorted;
  Sorted.reserve(FItems.size());
  for (int I : Order)
    Sorted.push_back(std::move(FItems[size_t(I)]));
  FItems = std::move(Sorted);
}

void TStringList::SetSorted(bool B) {
  if (B && !FSorted) Sort();
  FSorted = B;
}

void TStringList::SetCaseSensitive(bool B) {
  if (B == FCaseSensitive) return;
  FCaseSensitive = B;
  if (FSorted) Sort();
}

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

int TStringList::DoCompareText(std::string_view S1, std::string_view S2) const {
  return FCaseSensitive ? Utf8CompareStr(S1, S2) : Utf8CompareText(S1, S2);
}

} // namespace kx
