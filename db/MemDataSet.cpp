/*
 * Builds tables held in memory and copies other datasets into them. FCreated records whether the
 * column definitions have been taken as the structure; opening does that on demand. CopyDataSet
 * rebuilds the target's columns first, then appends the rows through the normal edit calls.
 */
#include "db/MemDataSet.h"

#include "base/Exceptions.h"

namespace kx {

void TMemDataSet::CreateTable() {
  if (FieldDefs().Count() == 0) throw EDatabaseError(Name + ": no columns defined");
  Close();
  FCreated = true;
}

void TMemDataSet::Clear() {
  Close();
  FieldDefs().Clear();
  FCreated = false;
}

void TMemDataSet::InternalOpen() {
  if (!FCreated) CreateTable();
}

void CopyDataSet(TMemDataSet& Dest, TDataSet& Source, bool CopyRows) {
  Dest.Clear();
  for (size_t I = 0; I < Source.FieldDefs().Count(); ++I) {
    const TFieldDef& D = Source.FieldDefs()[I];
    Dest.FieldDefs().Add(D.Name, D.DataType, D.Size, D.Required);
  }
  if (!Source.Active() && Source.FieldDefs().Count() == 0)
    throw EDatabaseError("Copy of " + Source.Name + ": the source has no columns");
  Dest.CreateTable();
  if (!CopyRows) return;
  Dest.Open();
  Dest.DisableControls();
  Source.DisableControls();
  // Its destructor runs on return and on an exception alike, so both datasets get their controls
  // back. Errors from moving the cursor are swallowed, since one leaving a destructor would end
  // the program.
  struct TRestore {
    TDataSet &Src, &Dst;
    TBookmark Mark;
    ~TRestore() {
      try {
        if (Src.Active() && Src.BookmarkValid(Mark)) Src.GotoBookmark(Mark);
      } catch (...) {
      }
      Src.EnableControls();
      Dst.EnableControls();
    }
  } Restore{Source, Dest, Source.Active() ? Source.GetBookmark() : TBookmark{}};
  if (!Source.Active()) Source.Open();
  // Matched by name once, after Source is open, to spare a lookup per row.
  std::vector<std::pair<TField*, TField*>> Pairs;
  for (int I = 0; I < Dest.FieldCount(); ++I)
    if (TField* S = Source.FindField(Dest.Fields(I).FieldName()))
      Pairs.emplace_back(&Dest.Fields(I), S);
  for (Source.First(); !Source.Eof(); Source.Next()) {
    Dest.Append();
    try {
      for (auto [D, S] : Pairs)
        D->SetValue(S->Value());
      Dest.Post();
    } catch (...) {
      // Drops the half-filled row; rows posted earlier stay in Dest.
      Dest.Cancel();
      throw;
    }
  }
  // Without this the copied rows would count as pending inserts.
  Dest.MergeChangeLog();
  Dest.First();
}

} // namespace kx
