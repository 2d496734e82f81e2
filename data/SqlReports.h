// The statement a report or query record set opens with. In SQL mode it is
// the author's SQL in the builder's dialect, translated, with the grid's
// order. Otherwise it is the union of one select per source (a form, or the
// rows of one of its sub-forms with their parent record), over which the
// outer select groups by a date column, computes the total functions,
// applies the filters of the report's parameters (where for plain columns,
// having for totals), limits the rows and orders them.
//
// Every source lists the same columns in the same order; column "f" + Id
// is named so in every source select and in the outer select, a profit
// total brings two source columns ("income" + Id and "outcome" + Id), and a
// column a source does not provide (Zero) is a constant there. A column's
// value is read along its path: a lookup field of the source leads into the
// lookup's source form, and so on, each step joined once per statement by
// the join keys of the form selects (SqlSelect.h).
//
// Parameter values come from the report window (and from stored designs):
// every value reaches the text through the SQL literal writer
// (base/SqlLiterals.h); a value that is no number where a number is
// compared adds no clause.
#pragma once

#include <string>

namespace kx {

class TAliasList;
class TReportData;
class TSession;
class TSsRecordSet;
class TkxComponent;
struct TRpField;
struct TRpSource;

// SqlReportFromSqlMode when the design is in SQL mode, else SqlReportFromSources.
std::string SqlReportSelect(TSsRecordSet& RecordSet, TReportData& Design);
// The union of the sources with grouping, totals, parameters, First and the
// grid's order (calculated columns are sorted in memory and left out); ""
// for a design without sources. Marks AllZero on the design's fields. A
// source filter that does not parse raises ESourceFilterError with the
// source's number (1-based) and filter.
std::string SqlReportFromSources(TReportData& Design, TSsRecordSet& RecordSet);
// The design's SQL translated for the record set's session and record set,
// then " order by " and the 1-based column numbers of the grid's sort
// columns (" desc" for descending ones); no order at all when one of them
// is a calculated column (computed in memory, sorted there). A sort column
// that names no column of the design raises the design's range error.
std::string SqlReportFromSqlMode(TReportData& Design, TSsRecordSet& RecordSet);
// The select of one source: its columns along their paths, the sub-form's
// rows joined to their parent record, the joins and the source's filter.
std::string SqlReportSourceSelect(TSsRecordSet& RecordSet, const TRpSource& Source);

// The aggregate of a total column ("coalesce(sum(f5),0)", ...); "" for tfNone.
std::string SqlTotalExpr(const TRpField& Field);
// The condition of a parameter on column "f" + Id of the union (plain
// columns) or on its aggregate (total columns); "" when the parameter sets
// nothing. Values are separated by ";"; a range value holds " .. " between
// its bounds (either may be empty), and one without bounds both sides with
// the whole value. Raises EConvertError for a time bound that is no time.
std::string SqlRpFieldFilter(TSession& Session, const TRpField& Field);
std::string SqlRpTotalFilter(TSession& Session, const TRpField& Field);
// The source's filter as a condition over the source's tables: plain names
// refer to the sub-form (without one, to the form), names with "!" to the
// form. Its values are evaluated on the record set's parent (a query grid's
// form) when it has one, else on the record set. Joins go into Joins and
// Aliases. Raises EFilterParserError.
std::string SqlSourceFilter(TSsRecordSet& RecordSet, TAliasList& Aliases, std::string& Joins,
                            const TRpSource& Source);

// The component report field Field reads: with Follow, at the end of its
// path; null when its form or component does not exist (TId 0 included).
const TkxComponent* GetRpFieldComponent(TSession& Session, bool Follow, const TRpField& Field);

} // namespace kx
