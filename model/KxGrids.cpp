/*
 * Keeps the column and sort lists of grids, copies grids, and passes script calls on a query grid
 * to its record set. Both lists own their items through pointers, so an item keeps its address
 * while the list grows and dies on Clear, Assign or removal. Query grid calls reach the record set
 * through RS, which raises when none is linked, or through Requery, which also opens one that
 * needs it. Calls that name columns by caption first have ColumnName turn the caption into a field
 * name.
 */
#include "model/KxGrids.h"

#include "base/Exceptions.h"
#include "base/StringList.h"
#include "base/SysUtils.h"
#include "base/TextHelpers.h"
#include "model/ModelMessages.h"

#include <algorithm>

namespace kx {

namespace {

template <class T>
T* ItemAt(const std::vector<std::unique_ptr<T>>& Items, int Index) {
  // The negative test must come before the cast to size_t, which would turn -1 into a huge index.
  if (Index < 0 || Index >= int(Items.size()))
    throw EListError("List index (" + IntToStr(Index) + ") out of bounds");
  return Items[size_t(Index)].get();
}

} // namespace

// --- columns ---

TkxColumn* TkxColumnList::Columns(int Index) const {
  return ItemAt(FItems, Index);
}

TkxColumn* TkxColumnList::Add() {
  return FItems.emplace_back(std::make_unique<TkxColumn>()).get();
}

TkxColumn* TkxColumnList::FindColumn(int32_t Id) const {
  for (auto& C : FItems)
    if (C->Id == Id) return C.get();
  return nullptr;
}

int TkxColumnList::IndexOf(const TkxColumn* C) const {
  for (size_t I = 0; I < FItems.size(); ++I)
    if (FItems[I].get() == C) return int(I);
  return -1;
}

void TkxColumnList::Assign(const TkxColumnList& Source) {
  // Clearing first would empty the source when a list is assigned to itself.
  if (&Source == this) return;
  Clear();
  for (auto& C : Source.FItems)
    *Add() = *C;
}

TkxSortCol* TkxSortColList::Items(int Index) const {
  return ItemAt(FItems, Index);
}

TkxSortCol* TkxSortColList::AddCol() {
  return FItems.emplace_back(std::make_unique<TkxSortCol>()).get();
}

TkxSortCol* TkxSortColList::FindCol(int32_t Position) const {
  for (auto& C : FItems)
    if (C->ColIndex == Position) return C.get();
  return nullptr;
}

void TkxSortColList::RemoveCol(const TkxSortCol* Col) {
  auto It = std::find_if(FItems.begin(), FItems.end(), [Col](auto& P) { return P.get() == Col; });
  // Erasing destroys the item, so Col and other pointers to it must not be used afterwards.
  if (It != FItems.end()) FItems.erase(It);
}

void TkxSortColList::Assign(const TkxSortColList& Source) {
  if (&Source == this) return;
  Clear();
  for (auto& C : Source.FItems)
    *AddCol() = *C;
}

// Appends without clearing: "2;1|0" adds column 2 descending, then column 0 ascending.
void TkxSortColList::AddFromText(std::string_view Text) {
  TStringList Parts;
  SplitString(Text, "|", Parts);
  for (auto& Part : Parts) {
    std::string_view P = Part.Str;
    size_t Semi = P.find(';');
    // Converted before AddCol, so a bad position adds no item of its own, though the items before
    // it stay in the list.
    int32_t Position = StrToInt(P.substr(0, Semi));
    TkxSortCol* Col = AddCol();
    Col->ColIndex = Position;
    // The npos test must come first: npos + 1 wraps to 0, and a plain "1" would then count its own
    // position digit as the descending mark.
    Col->Desc = Semi != std::string_view::npos && Semi + 1 < P.size() && P[Semi + 1] == '1';
  }
}

// --- TkxCustomGrid ---

TkxCustomGrid::TkxCustomGrid(const TkxCustomGrid& Other)
    : TkxControl(Other), AlignmentButtons(Other.AlignmentButtons),
      AllowChangeSort(Other.AllowChangeSort), ButtonFont(Other.ButtonFont),
      ButtonSize(Other.ButtonSize), Columns(Other.Columns), Id(Other.Id),
      ShowButtons(Other.ShowButtons), ShowRowDeleteButton(Other.ShowRowDeleteButton),
      VisibleButtons(Other.VisibleButtons) {
  // Left out of the initialiser list because the source's list may be read only while its lock is
  // held; the new grid has its own mutex, which nobody else can hold yet.
  Other.ReadSortCols(SortCols);
}

void TkxCustomGrid::ReadSortCols(TkxSortColList& Copy) const {
  std::shared_lock<std::shared_mutex> Lock(FSortLock);
  Copy.Assign(SortCols);
}

void TkxCustomGrid::Assign(const TkxComponent& Source) {
  TkxControl::Assign(Source);
  auto* S = dynamic_cast<const TkxCustomGrid*>(&Source);
  // A source that is no grid gives just its control part; the grid settings here stay as they
  // were.
  if (!S) return;
  Columns.Assign(S->Columns);
  Id = S->Id;
  // Locks the source, not this grid, whose own list is replaced without its lock; the target must
  // therefore not be in use by other threads.
  S->ReadSortCols(SortCols);
  AllowChangeSort = S->AllowChangeSort;
  AlignmentButtons = S->AlignmentButtons;
  ShowButtons = S->ShowButtons;
  VisibleButtons = S->VisibleButtons;
  ButtonSize = S->ButtonSize;
  ButtonFont.Assign(S->ButtonFont);
  ShowRowDeleteButton = S->ShowRowDeleteButton;
}

int TkxCustomGrid::GetVisibleColumnCount() const {
  int N = 0;
  for (int I = 0; I < Columns.Count(); ++I) {
    const TkxColumn* C = Columns.Columns(I);
    if (C->Visible && C->Width > 0) ++N;
  }
  return N;
}

// --- TkxQueryGrid ---

std::unique_ptr<TkxComponent> TkxQueryGrid::Clone() const {
  // The copy constructor takes over ManualRefresh, the event handlers and the RecordSet pointer,
  // so the pointer has to be cleared afterwards.
  auto Copy = std::make_unique<TkxQueryGrid>(*this);
  Copy->RecordSet = nullptr; // the source's query record set stays the source's
  return Copy;
}

void TkxQueryGrid::Assign(const TkxComponent& Source) {
  TkxCustomGrid::Assign(Source);
}

IQueryRecordSet& TkxQueryGrid::RS() {
  if (!RecordSet) throw Exception("Query grid " + Name + ": the query is not open on this form");
  return *RecordSet;
}

IQueryRecordSet& TkxQueryGrid::Requery() {
  IQueryRecordSet& R = RS();
  // Opens on demand, so callers can use the data set at once; an exception from Open passes on to
  // the script.
  if (R.NeedOpen()) R.Open();
  return R;
}

std::string TkxQueryGrid::ColumnName(std::string_view Caption) {
  // Uses RS, so looking up a caption does not itself reopen the query.
  std::string FieldName;
  if (!RS().FindColumnByCaption(Caption, FieldName))
    throw Exception(Format(rsfieldnotfound.Text(), {Caption}));
  return FieldName;
}

void TkxQueryGrid::MoveFirst() {
  Requery().DataSet().First();
}
void TkxQueryGrid::MovePrior() {
  Requery().DataSet().Prior();
}
void TkxQueryGrid::MoveNext() {
  Requery().DataSet().Next();
}
void TkxQueryGrid::MoveLast() {
  Requery().DataSet().Last();
}
void TkxQueryGrid::MoveBy(int32_t Distance) {
  Requery().DataSet().MoveBy(Distance);
}

void TkxQueryGrid::MoveTo(int32_t aRecNo) {
  IDataSetPort& DS = Requery().DataSet();
  DS.MoveTo(aRecNo);
}

bool TkxQueryGrid::Bof() {
  return Requery().DataSet().Bof();
}
bool TkxQueryGrid::Eof() {
  return RS().DataSet().Eof();
}
int32_t TkxQueryGrid::RecNo() {
  return Requery().DataSet().RecNo();
}
int64_t TkxQueryGrid::RecId() {
  return Requery().GetRecId();
}
int32_t TkxQueryGrid::RecordCount() {
  return Requery().DataSet().RecordCount();
}

bool TkxQueryGrid::Locate(std::string_view FieldNames, const Variant& FieldValues,
                          TLocateOptions Options) {
  IQueryRecordSet& R = Requery();
  TStringList Names;
  SplitString(FieldNames, ";", Names);
  // Hides the grid's Columns member; it collects field names in caption order, so that FieldValues
  // still pair with them by position. An unknown caption raises before the search starts.
  std::string Columns;
  for (auto& N : Names) {
    if (!Columns.empty()) Columns += ';';
    Columns += ColumnName(N.Str);
  }
  return R.DataSet().Locate(Columns, FieldValues, Options);
}

bool TkxQueryGrid::GotoRecord(int64_t aRecId) {
  // Searches the field "id" directly, without the caption look-up that Locate does.
  return Requery().DataSet().Locate("id", Variant(aRecId), 0);
}

void TkxQueryGrid::Refresh() {
  // Close also marks the query as changed, so the page update is requested even if the Open that
  // follows raises.
  Close();
  RS().Open();
}

void TkxQueryGrid::Close() {
  // Taken through RS, since Requery could open the query just to close it again.
  IQueryRecordSet& R = RS();
  R.Close();
  R.MarkChanged();
}

void TkxQueryGrid::DisableScrollEvents() {
  RS().DisableScrollEvents();
}
void TkxQueryGrid::EnableScrollEvents() {
  RS().EnableScrollEvents();
}
bool TkxQueryGrid::ScrollEventsDisabled() {
  return !RS().ScrollEventsEnabled();
}
std::string TkxQueryGrid::QueryName() {
  return RS().QueryName();
}
bool TkxQueryGrid::Editable() {
  return RS().IsSimpleMode();
}

Variant TkxQueryGrid::Fields(std::string_view Name) {
  // Resolved before Requery, so an unknown caption raises without reopening the query.
  std::string Column = ColumnName(Name);
  return Requery().DataSet().FieldValue(Column);
}

int64_t TkxQueryGrid::AsI(std::string_view Name) {
  Variant V = Fields(Name);
  // Null reads as 0, as in AsF and AsDT, so a script that must tell null from zero has to use
  // Fields.
  return V.IsNull() ? 0 : V.AsInteger();
}

double TkxQueryGrid::AsF(std::string_view Name) {
  Variant V = Fields(Name);
  return V.IsNull() ? 0 : V.AsDouble();
}

TDateTime TkxQueryGrid::AsDT(std::string_view Name) {
  Variant V = Fields(Name);
  return V.IsNull() ? 0 : V.AsDateTime();
}

std::string TkxQueryGrid::AsS(std::string_view Name) {
  return Fields(Name).AsString();
}

} // namespace kx
