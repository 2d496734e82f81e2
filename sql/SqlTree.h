// The base of the SQL statement tree: the element class every node derives
// from, the owning element list, the print options and the small printing
// helpers all element printers share. The parser builds a tree, the dialect
// translation rewrites it in place, and the root prints the statement back.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// A small set over an enumeration of at most 32 members.
template <class E>
class TSQLFlagSet {
public:
  constexpr TSQLFlagSet() = default;
  constexpr TSQLFlagSet(std::initializer_list<E> Items) {
    for (E I : Items)
      FBits |= Bit(I);
  }
  constexpr bool Contains(E I) const { return (FBits & Bit(I)) != 0; }
  constexpr TSQLFlagSet operator+(E I) const {
    TSQLFlagSet R = *this;
    R.FBits |= Bit(I);
    return R;
  }
  constexpr TSQLFlagSet& Include(E I) {
    FBits |= Bit(I);
    return *this;
  }
  constexpr bool Empty() const { return FBits == 0; }
  friend constexpr bool operator==(TSQLFlagSet, TSQLFlagSet) = default;

private:
  static constexpr uint32_t Bit(E I) { return 1u << static_cast<uint32_t>(I); }
  uint32_t FBits = 0;
};

// Print options. Member i is bit i of the set; the server itself always prints
// with the empty set.
enum class TSQLFormatOption : uint8_t {
  sfoDoubleQuotes,             // string literals in double quotes
  sfoBackslashEscape,          // read by no printer
  sfoSingleQuoteIdentifier,    // identifiers in single quotes
  sfoDoubleQuoteIdentifier,    // identifiers in double quotes
  sfoBackQuoteIdentifier,      // identifiers in back quotes
  sfoLowercaseKeyword,         // keywords lower-cased
  sfoOneFieldPerLine,          // select list (and other field lists) one item per line
  sfoIndentFields,             // those items after two blanks
  sfoOneTablePerLine,          // FROM list one table per line, join keywords on a new line
  sfoIndentTables,             // those lines after two blanks
  sfoNoBracketRightJoin,       // a join on the right of a join is not parenthesised
  sfoBracketLeftJoin,          // a join on the left of a join is parenthesised
  sfoWhereOnSeparateLine,      // WHERE condition on a line of its own
  sfoIndentWhere,              // that line after two blanks
  sfoOneGroupByFieldPerLine,   // GROUP BY items one per line
  sfoIndentGroupByFields,      // those after two blanks
  sfoHavingOnSeparateLine,     // HAVING condition on a line of its own
  sfoIndentHaving,             // that line after two blanks
  sfoUnionOnSeparateLine,      // UNION and the united select on lines of their own
  sfoOneOrderByFieldPerLine,   // ORDER BY items one per line
  sfoIndentOrderByFields,      // those after two blanks
  sfoPlanOnSeparateLine,       // PLAN on a line of its own
  sfoIndentPlan,               // the plan after two blanks
  sfoOneLogicalPerLine,        // a line break, not a blank, before AND and OR
  sfoListNoSpaceBeforeComma,   // ListSeparator without its leading blank
  sfoListNoSpaceAfterComma,    // ListSeparator without its trailing blank
  sfoForceAscending,           // order items print ASC too
  sfoMultilineDeclareFunction, // DECLARE EXTERNAL FUNCTION clauses on indented lines
  sfoMultilineCreateDatabase,  // CREATE and ALTER DATABASE clauses on indented lines
  sfoMultilineCreateShadow,    // CREATE SHADOW secondary files on indented lines
  sfoIndentProcedureBlock,     // top-level statements of a procedure body indented
};

class TSQLFormatOptions {
public:
  constexpr TSQLFormatOptions() = default;
  constexpr TSQLFormatOptions(std::initializer_list<TSQLFormatOption> Options) {
    for (TSQLFormatOption O : Options)
      FBits |= Bit(O);
  }
  constexpr bool Contains(TSQLFormatOption O) const { return (FBits & Bit(O)) != 0; }
  constexpr TSQLFormatOptions& Include(TSQLFormatOption O) {
    FBits |= Bit(O);
    return *this;
  }
  constexpr TSQLFormatOptions& Exclude(TSQLFormatOption O) {
    FBits &= ~Bit(O);
    return *this;
  }
  constexpr uint32_t Bits() const { return FBits; }
  static constexpr TSQLFormatOptions FromBits(uint32_t Bits) {
    TSQLFormatOptions R;
    R.FBits = Bits & 0x7FFFFFFFu;
    return R;
  }
  friend constexpr bool operator==(TSQLFormatOptions, TSQLFormatOptions) = default;

private:
  static constexpr uint32_t Bit(TSQLFormatOption O) { return 1u << uint32_t(O); }
  uint32_t FBits = 0;
};

// The base of every element. An element owns the elements and lists its fields
// hold and frees them with itself; Parent is a plain back reference. The parser
// creates every element with its parent and stamps it with the scanner position.
class TSQLElement {
public:
  explicit TSQLElement(TSQLElement* AParent) : Parent(AParent) {}
  virtual ~TSQLElement() = default;
  TSQLElement(const TSQLElement&) = delete;
  TSQLElement& operator=(const TSQLElement&) = delete;

  // The element as SQL text, without a terminating semicolon. The indent is
  // only handed down to children; no printer turns it into whitespace.
  virtual std::string PrintSQL(TSQLFormatOptions Options, int Indent) const = 0;

  int32_t SourceLine = 0;
  TSQLElement* Parent;
  int32_t SourcePos = 0;
  std::string SourceName;
};

// An ordered list that owns its elements.
class TSQLElementList {
public:
  TSQLElementList() = default;
  TSQLElementList(const TSQLElementList&) = delete;
  TSQLElementList& operator=(const TSQLElementList&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  // Adds at the end and returns the element, still owned by the list.
  template <class T>
  T* Add(std::unique_ptr<T> Element) {
    T* Raw = Element.get();
    FItems.push_back(std::move(Element));
    return Raw;
  }
  // Raises EListError for an index out of range.
  TSQLElement* Elements(int Index) const;
  // Stores a new element at Index and frees the one it replaces.
  void SetElements(int Index, std::unique_ptr<TSQLElement> Element);
  void Clear() { FItems.clear(); }

  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

private:
  std::vector<std::unique_ptr<TSQLElement>> FItems;
};

// The abstract statement kinds.
class TSQLStatement : public TSQLElement {
public:
  using TSQLElement::TSQLElement;
};
class TSQLDMLStatement : public TSQLStatement {
public:
  using TSQLStatement::TSQLStatement;
};
class TSQLDDLStatement : public TSQLStatement {
public:
  using TSQLStatement::TSQLStatement;
};

// --- shared printing helpers ---

// Text as a string literal: in single quotes, or double quotes with
// sfoDoubleQuotes, the quote character doubled inside.
std::string QuoteSQLString(std::string_view Text, TSQLFormatOptions Options);
// Keyword text, lower-cased (A-Z only) with sfoLowercaseKeyword.
std::string FormatKeyword(std::string_view Text, TSQLFormatOptions Options);
// " , " less the blanks the two list options remove.
std::string ListSeparator(TSQLFormatOptions Options);

struct TSQLLineBreakSeparators {
  std::string Separator; // between items: "," LF when one per line, else ", "
  std::string Prefix;    // before each item: two blanks when indenting one per line
  int Indent = 0;        // added to the indent handed to each item
};
TSQLLineBreakSeparators LineBreakSeparators(bool OnePerLine, bool IndentItems);

// Every line of the text after two blanks; lines end at CR, LF or CR LF and
// the result joins them with LF. A line break inside quoted text (a string
// literal or a quoted name spanning lines) is part of that text and stays
// as it is: indenting there would change the value.
std::string IndentLines(std::string_view Text);

// The common list pattern: items in order, the separator before every item
// but the first non-empty text. A nil list prints as an empty one.
std::string PrintSQLList(const TSQLElementList* List, std::string_view Separator,
                         TSQLFormatOptions Options, int Indent);

// The printed text of an optional child: empty for nil.
inline std::string PrintSQLOf(const TSQLElement* Element, TSQLFormatOptions Options, int Indent) {
  return Element ? Element->PrintSQL(Options, Indent) : std::string();
}

} // namespace kx
