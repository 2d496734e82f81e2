// The display formats a form's or a report's dataset fields get when their
// record set opens, so that pages and printed documents show numbers and
// times alike: number fields by their precision, grouping and padding, time
// fields by their time format, object fields by the component they show,
// report columns by the column's own format.
#pragma once

namespace kx {

class TDataSet;
class TFormManager;
class TkxForm;
class TReportData;

// What a number, time or object field whose column the dataset lacks means:
// a fault of the design or of the select for a record set that reads whole
// records (Raise: the dataset's "field not found" error), a column the
// select left out for a list's record set, which names fewer (Skip).
enum class TMissingColumn { Raise, Skip };

// Every number, time and object field of Form (all depths, field order): an
// object field stands for the component it shows (its lookup box's source
// form, the field FieldId there) when both its ids are positive. A broken
// object-field chain sets no format; a missing column as Missing says.
void SetFormDisplayFormats(const TFormManager& Forms, const TkxForm& Form, TDataSet& DataSet,
                           TMissingColumn Missing);
// Every visible column of the design whose dataset field is a number or a
// date-time gets the column's display format.
void SetReportDisplayFormats(const TReportData& Report, TDataSet& DataSet);

} // namespace kx
