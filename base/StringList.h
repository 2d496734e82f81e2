// TStringList: the ordered list of texts with attached object pointers that
// the whole server and the Pascal Script layer pass around (name=value pairs,
// line lists, comma texts, sorted look-up tables). Every comparison of texts
// goes through the virtual DoCompareText, so a descendant (TStringListUtf8)
// decides how the list sorts, finds and looks up names.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// How a sorted list treats a text it already holds.
enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList {
public:
  TStringList() = default;
  TStringList(const TStringList&) = default;
  TStringList& operator=(const TStringList&) = default;
  TStringList(TStringList&&) = default;
  TStringList& operator=(TStringList&&) = default;
  virtual ~TStringList() = default;

  int Count() const { return int(FItems.size()); }
  bool Empty() const { return FItems.empty(); }

  // Appends (or, when sorted, inserts at its place) and returns the index.
  // A sorted list with dupIgnore returns the index of the text it holds;
  // with dupError it raises EListError.
  int Add(std::string_view S);
  int AddObject(std::string_view S, void* Obj);
  void AddStrings(const TStringList& Other);
  // Inserting at a position, SetStrings, Exchange and Move are refused by a
  // sorted list (EListError).
  void Insert(int Index, std::string_view S);
  void InsertObject(int Index, std::string_view S, void* Obj);
  void Delete(int Index);
  void Clear();
  void Exchange(int Index1, int Index2);
  void Move(int CurIndex, int NewIndex);
  void Assign(const TStringList& Other); // texts and objects, not the options

  // Index errors raise EListError "List index (N) out of bounds".
  const std::string& Strings(int Index) const;
  void SetStrings(int Index, std::string_view S);
  const std::string& operator[](int Index) const { return Strings(Index); }
  // Objects are attached pointers; the list never frees them.
  void* Objects(int Index) const;
  void SetObjects(int Index, void* Obj);

  int IndexOf(std::string_view S) const;
  int IndexOfObject(const void* Obj) const;
  // The first item whose part before the first NameValueSeparator compares
  // equal to Name; -1 when none.
  int IndexOfName(std::string_view Name) const;

  // Name=value pairs. An item without a separator has an empty name, and its
  // value (ValueFromIndex) is the whole item, as the class library does.
  std::string Names(int Index) const;
  std::string Values(std::string_view Name) const;
  // Sets the value of Name, appending Name=Value when absent; an empty value
  // deletes the item (SetValueFromIndex too).
  void SetValues(std::string_view Name, std::string_view Value);
  std::string ValueFromIndex(int Index) const;
  void SetValueFromIndex(int Index, std::string_view Value);
  char NameValueSeparator() const { return FNameValueSeparator; }
  void SetNameValueSeparator(char C) { FNameValueSeparator = C; }

  // Every item followed by LF (an empty list gives the empty text).
  std::string Text() const;
  // Splits at LF, CR LF or CR; a last line without line end counts.
  void SetText(std::string_view S);

  // Delimited texts: items joined by Delimiter; an item holding a blank or a
  // control character (unless StrictDelimiter), the delimiter or the quote
  // character is quoted with QuoteChar, quote characters doubled inside.
  std::string DelimitedText() const;
  void SetDelimitedText(std::string_view S);
  // DelimitedText with "," and '"', whatever Delimiter and QuoteChar are.
  std::string CommaText() const;
  void SetCommaText(std::string_view S);
  char Delimiter() const { return FDelimiter; }
  void SetDelimiter(char C) { FDelimiter = C; }
  char QuoteChar() const { return FQuoteChar; }
  void SetQuoteChar(char C) { FQuoteChar = C; }
  bool StrictDelimiter() const { return FStrictDelimiter; }
  void SetStrictDelimiter(bool B) { FStrictDelimiter = B; }

  // Sorting (stable) with DoCompareText; CustomSort with a caller's order.
  void Sort();
  void CustomSort(const std::function<int(const TStringList&, int, int)>& Compare);
  bool Sorted() const { return FSorted; }
  void SetSorted(bool B); // turning it on sorts the list
  // Binary search of a sorted list: true when found; Index is the position of
  // the first equal item or where S would be inserted. On an unsorted list it
  // searches linearly (Index is Count when absent).
  bool Find(std::string_view S, int& Index) const;
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates D) { FDuplicates = D; }
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool B); // a sorted list is sorted again

  // Iteration over the texts.
  struct TItem {
    std::string Str;
    void* Obj = nullptr;
  };
  std::vector<TItem>::const_iterator begin() const { return FItems.begin(); }
  std::vector<TItem>::const_iterator end() const { return FItems.end(); }

  // Change events: OnChanging before and OnChange after every change of the
  // texts, objects or order, unless inside BeginUpdate/EndUpdate, whose
  // outermost EndUpdate reports one change. A handler that changes the list
  // while it sorts gets EListError. Copies of a list do not get its hooks.
  struct THook {
    std::function<void()> Fn;
    THook() = default;
    THook(const THook&) {}
    THook& operator=(const THook&) { return *this; }
    explicit operator bool() const { return bool(Fn); }
  };
  THook OnChange, OnChanging;
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  // The comparison of all look-ups: Utf8CompareText unless CaseSensitive,
  // then the case-sensitive UTF-8 order. Result negative, 0 or positive.
  virtual int DoCompareText(std::string_view S1, std::string_view S2) const;

protected:
  void CheckIndex(int Index) const;
  void Changing();
  void Changed();
  void InsertItem(int Index, std::string_view S, void* Obj);

private:
  std::string DelimitedTextWith(char Delim, char Quote) const;
  void SetDelimitedTextWith(std::string_view S, char Delim, char Quote);

  // A merge sort of our own: a comparison that answers inconsistently (or
  // raises) cannot make it read outside the list or lose items.
  void MergeSort(const std::function<int(const TItem&, const TItem&)>& Compare);

  std::vector<TItem> FItems;
  int FUpdateCount = 0;
  bool FSorting = false;
  char FNameValueSeparator = '=';
  char FDelimiter = ',';
  char FQuoteChar = '"';
  bool FStrictDelimiter = false;
  bool FSorted = false;
  bool FCaseSensitive = false;
  TDuplicates FDuplicates = dupIgnore;
};

} // namespace kx
