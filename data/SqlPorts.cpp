/*
 * Forwards a query object's navigation, field access and edit calls to the dataset that its
 * implementation returns from DataSet(), and keeps the process-wide pointer to the dialect
 * services. Field calls look the field up by name on every call, so no field is cached here.
 * SetSqlServices has to run before TranslateSQL or NewSQLQuery, which both reach the services
 * through one checked accessor.
 */
#include "data/SqlPorts.h"

#include "base/SysUtils.h"
#include "data/DataMessages.h"
#include "db/DataSet.h"

#include <atomic>
#include <limits>

namespace kx {

namespace {

std::atomic<ISqlServices*> GSqlServices{nullptr};

// The pointer is loaded once into a local, so the null test and the returned reference concern the
// same object even if another thread stores a new one in between. What only starts the error text.
ISqlServices& Services(const char* What) {
  ISqlServices* S = GSqlServices.load();
  if (!S)
    throw ESqlServicesMissing(std::string(What) +
                              ": the SQL dialect of the builder is not available.");
  return *S;
}

} // namespace

// --- TkxSQLQuery: the dataset side ---

void TkxSQLQuery::MoveFirst() {
  DataSet().First();
}

void TkxSQLQuery::MovePrior() {
  DataSet().Prior();
}

void TkxSQLQuery::MoveNext() {
  DataSet().Next();
}

void TkxSQLQuery::MoveLast() {
  DataSet().Last();
}

int TkxSQLQuery::MoveBy(int Distance) {
  return DataSet().MoveBy(Distance);
}

int TkxSQLQuery::MoveTo(int RecordNo) {
  return DataSet().MoveTo(RecordNo);
}

bool TkxSQLQuery::Bof() {
  return DataSet().Bof();
}

bool TkxSQLQuery::Eof() {
  return DataSet().Eof();
}

int TkxSQLQuery::RecNo() {
  return DataSet().RecNo();
}

int TkxSQLQuery::RecordCount() {
  return DataSet().RecordCount();
}

int TkxSQLQuery::FieldCount() {
  return DataSet().FieldCount();
}

TDataSetState TkxSQLQuery::State() {
  return DataSet().State();
}

TField& TkxSQLQuery::Field(int Index) {
  return DataSet().Fields(Index);
}

Variant TkxSQLQuery::GetFields(std::string_view Name) {
  return DataSet().FieldByName(Name).Value();
}

// The setters only assign: neither Edit nor Post is called here, so both stay with the caller.
void TkxSQLQuery::SetFields(std::string_view Name, const Variant& Value) {
  DataSet().FieldByName(Name).SetValue(Value);
}

int32_t TkxSQLQuery::AsI(std::string_view Name) {
  TField& F = DataSet().FieldByName(Name);
  // Held in 64 bits so that the range test sees the value before it is narrowed: 2147483647
  // passes, 2147483648 raises.
  int64_t V = F.AsInteger();
  // A wider value cut to 32 bits would be another number.
  if (V < std::numeric_limits<int32_t>::min() || V > std::numeric_limits<int32_t>::max())
    throw EConvertError("Field " + F.FieldName() + ": " + IntToStr(V) +
                        " does not fit a 32-bit integer");
  return int32_t(V);
}

double TkxSQLQuery::AsF(std::string_view Name) {
  return DataSet().FieldByName(Name).AsFloat();
}

TDateTime TkxSQLQuery::AsDT(std::string_view Name) {
  return DataSet().FieldByName(Name).AsDateTime();
}

std::string TkxSQLQuery::AsS(std::string_view Name) {
  return DataSet().FieldByName(Name).AsString();
}

void TkxSQLQuery::SetAsI(std::string_view Name, int32_t Value) {
  DataSet().FieldByName(Name).SetValue(Variant(Value));
}

void TkxSQLQuery::SetAsF(std::string_view Name, double Value) {
  DataSet().FieldByName(Name).SetValue(Variant(Value));
}

void TkxSQLQuery::SetAsDT(std::string_view Name, TDateTime Value) {
  DataSet().FieldByName(Name).SetValue(Variant::FromDateTime(Value));
}

void TkxSQLQuery::SetAsS(std::string_view Name, const std::string& Value) {
  DataSet().FieldByName(Name).SetValue(Variant(Value));
}

bool TkxSQLQuery::Locate(std::string_view FieldNames, const std::vector<Variant>& Values,
                         TLocateOptions Options) {
  // The values travel as one array variant, even a single one, in the order of the names: "a;b"
  // with 1 and 2 looks for a = 1 and b = 2. The two counts are not compared here.
  return DataSet().Locate(FieldNames, Variant(TVariantArray(Values)), Options);
}

TField& TkxSQLQuery::BlobField(std::string_view Name) {
  TField& F = DataSet().FieldByName(Name);
  // Tested before either stream method touches its stream, so a wrong field type leaves the stream
  // unread and unwritten.
  if (!F.IsBlob()) throw EDatabaseError(Format(rsfieldnotblob.Text(), {Variant(std::string(Name))}));
  return F;
}

void TkxSQLQuery::LoadFromStream(std::string_view Name, std::istream& Stream) {
  BlobField(Name).LoadFromStream(Stream);
}

void TkxSQLQuery::SaveToStream(std::string_view Name, std::ostream& Stream) {
  BlobField(Name).SaveToStream(Stream);
}

void TkxSQLQuery::Edit() {
  DataSet().Edit();
}

void TkxSQLQuery::Post() {
  DataSet().Post();
}

void TkxSQLQuery::Cancel() {
  DataSet().Cancel();
}

// --- the services ---

void SetSqlServices(ISqlServices* Services) {
  // Storing null withdraws the services, and later calls through the accessor raise again.
  GSqlServices.store(Services);
}

// Gives null when nothing is set instead of raising, so a caller can test for the dialect first.
ISqlServices* SqlServices() {
  return GSqlServices.load();
}

std::string TranslateSQL(const std::string& Sql, TSession& Session, TSsRecordSet* RecordSet) {
  return Services("TranslateSQL").TranslateSQL(Sql, Session, RecordSet);
}

std::unique_ptr<TkxSQLQuery> NewSQLQuery(TSession& Session, TSsRecordSet* RecordSet,
                                         const std::string& Sql) {
  return Services("SQLSelect").NewSQLQuery(Session, RecordSet, Sql);
}

} // namespace kx
