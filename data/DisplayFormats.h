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

// Every number, time and object field of Form (all depths, field order)
// whose column the dataset has: an object field stands for the component it
// shows (its lookup box's source form, the field FieldId there) when both
// its ids are positive. A column missing from the result, or a broken
// object-field chain, sets no format.
void SetFormDisplayFormats(const TFormManager& Forms, const TkxForm& Form, TDataSet& DataSet);
// Every visible column of the design whose dataset field is a number or a
// date-time gets the column's display format.
void SetReportDisplayFormats(const TReportData& Report, TDataSet& DataSet);

} // namespace kx
