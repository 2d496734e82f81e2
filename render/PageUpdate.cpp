/*
 * Turns the change lists a command left in the record set into the JSON reply for the browser.
 * BuildFormReply first settles whether the browser must go to another address; if so, the reply
 * carries that address and its option but none of the lists. Otherwise it walks the changed
 * fields, labels, properties, forms and queries in turn, leaves out controls the role does not
 * see, and has the helpers write or render the rest. The change lists are only read here, so they
 * must be cleared before the next command, while the form's messages and the debug text are used
 * up once written. Closing the record set comes last, since everything before it reads from it.
 */
#include "render/PageUpdate.h"

#include "base/Json.h"
#include "base/TextHelpers.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "db/DisplayText.h"
#include "model/ElementIds.h"
#include "model/FormLookups.h"
#include "model/KxControls.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "model/KxGrids.h"
#include "model/KxPivotGrid.h"
#include "model/KxShapes.h"
#include "render/HtmlShow.h"
#include "render/PivotHtml.h"

namespace kx {

namespace {

// The address of the record set's current record: its own form's record
// URL, or for a sub-form the row URL under its main record. Looking the
// form up by caption would find the wrong one when two forms share it.
std::string OwnRecordUrl(TSsRecordSet& RS) {
  const TkxForm& Form = *RS.OwnForm();
  TSsRecordSet* Parent = RS.GetParent();
  // Row 3 of sub-form 7 under record 12 of form 5 gives RecordUrl(5, 12, 7, 3). A sub-form whose
  // parent or parent's form is absent falls through to the plain address with two zeros.
  if (Form.PId > 0 && Parent && Parent->OwnForm())
    return THtmlShow::RecordUrl(Parent->OwnForm()->Id, Parent->GetRecId(), Form.Id,
                                RS.GetRecId());
  return THtmlShow::RecordUrl(Form.Id, RS.GetRecId(), 0, 0);
}

// A grid's element id; appended, since GCC 12 reports a false overlap for
// a literal added to a temporary in Release builds.
std::string ElementId(char Prefix, int32_t Id) {
  std::string S(1, Prefix);
  S += std::to_string(Id);
  return S;
}

// The HTML of a sub-form or query grid for an update: the table inside its
// box; empty when the role may not see it (the browser keeps what it shows).
std::string GridUpdateHtml(THtmlShow& H, TkxCustomGrid& Grid) {
  if (auto* Q = dynamic_cast<TkxQueryGrid*>(&Grid)) return H.RenderQueryGrid(*Q, true);
  if (auto* G = dynamic_cast<TkxGrid*>(&Grid)) return H.RenderGrid(*G, true);
  return {};
}

// The control's class decides which column is read and how it becomes text. Apart from a lookup's
// text, a column the data set lacks still yields an entry, with an empty value or key 0.
void WriteField(THtmlShow& H, TSsRecordSet& RS, TkxField& Field, TJsonWriter& W) {
  const std::string Id = FieldStr(Field.Id);
  TkxDataSet& Data = RS.Data();
  W.BeginObject().Key("field").String(Id);
  if (auto* Lookup = dynamic_cast<TkxLookupComboBox*>(&Field)) {
    // A lookup sends both the stored key and the text shown for it, as the one cannot be told from
    // the other in the browser.
    const TField* Key = Data.FindField(Id);
    W.Key("key").Int(Key ? Key->AsInteger() : 0);
    W.Key("value").String(RS.GetLookupFieldText(*Lookup));
  } else if (dynamic_cast<TkxCalcEdit*>(&Field) || dynamic_cast<TkxTimeEdit*>(&Field)) {
    const TField* F = Data.FindField(Id);
    // Null is caught before formatting, so a cleared field goes out as empty text.
    W.Key("value").String(F && !F->IsNull() ? GetFieldDisplayText(*F, false) : std::string());
  } else if (dynamic_cast<TkxFile*>(&Field)) {
    // A file field's text comes from a second column, named like the field's own with "d" added.
    const TField* F = Data.FindField(Id + "d");
    W.Key("value").String(F ? F->Value().AsString() : std::string());
  } else {
    const TField* F = Data.FindField(Id);
    W.Key("value").String(F ? F->Value().AsString() : std::string());
  }
  W.EndObject();
  (void)H;
}

} // namespace

// Json is assigned only at the very end, so an exception while something is rendered leaves the
// caller's text as it was.
void BuildFormReply(THtmlShow& H, std::string& Json, bool NoAutoGoto) {
  TSsRecordSet& RS = *H.RecordSet;
  TSession& S = *H.Session;
  TkxForm& Form = *RS.OwnForm();
  TkxDataSet& Data = RS.Data();

  // An address the command itself set wins over the ones worked out here.
  if (RS.GotoUrl.empty() && !NoAutoGoto) {
    // No record is left to show, as after deleting the last one. A data set in insert state may be
    // empty and still have a record being entered, so it stays on the page.
    if (Data.IsEmpty() && Data.State() != dsInsert) {
      RS.GotoUrl = "back";
    } else if ((int32_t(Data.State()) != RS.ShownState || RS.GetRecId() != RS.ShownRecId) &&
               (Form.Id == S.FormId || Form.Id == S.TableId)) {
      // If the page was drawn for record 12 and the record set now stands on 15, the browser is
      // sent to 15's address. This holds only for the form or table the session is on; a move in
      // another form leaves the page where it is.
      RS.GotoUrl = OwnRecordUrl(RS);
      RS.GotoOption = gtoReplaceUrl;
    }
  }

  TJsonWriter W(TJsonWriter::jsCompact);
  W.BeginObject();
  if (!RS.GotoUrl.empty()) {
    W.Key("gotoUrl").String(RS.GotoUrl);
    W.Key("gotoOption").Int(int64_t(RS.GotoOption));
  } else {
    // MsgToJson already returns JSON, so it goes in raw; String would quote it a second time.
    if (RS.MsgInfo.Pending) W.Key("msgInfo").Raw(RS.MsgToJson());
    // Controls the role does not see are placeholders on the page: their
    // values must not reach the browser with an update either.
    W.Key("fields").BeginArray();
    // Images are set aside during the one pass over the changed fields, because the writer works
    // in sequence and their own array can open only after "fields" is closed.
    std::vector<TkxDBImage*> ImageFields;
    for (int I = 0; I < RS.ChangedFields.Count(); ++I) {
      auto* Field = static_cast<TkxField*>(RS.ChangedFields.Items(I));
      if (!H.IsShownForRole(*Field)) continue;
      if (auto* Img = dynamic_cast<TkxDBImage*>(Field))
        ImageFields.push_back(Img);
      else
        WriteField(H, RS, *Field, W);
    }
    W.EndArray();
    // Each array of an update is written even when it stays empty, so its key is present in every
    // reply that does not navigate.
    W.Key("images").BeginArray();
    for (TkxDBImage* Img : ImageFields)
      W.BeginObject()
          .Key("field")
          .String(FieldStr(Img->Id))
          .Key("src")
          .String(H.RenderDBImage(*Img, true))
          .EndObject();
    W.EndArray();
    W.Key("labels").BeginArray();
    for (int I = 0; I < RS.ChangedLabels.Count(); ++I) {
      auto* Label = static_cast<TkxLabel*>(RS.ChangedLabels.Items(I));
      if (!H.IsShownForRole(*Label)) continue;
      W.BeginObject()
          .Key("fieldName")
          .String(Label->FieldName)
          .Key("value")
          .String(StrToHtml(Label->Caption(), true))
          .EndObject();
    }
    W.EndArray();
    W.Key("props").BeginArray();
    for (int I = 0; I < RS.ChangedProps.Count(); ++I) {
      const TUniPropData& P = RS.ChangedProps.GetProps(I);
      // The null test must come first, as the role check dereferences the control.
      if (!P.Control || !H.IsShownForRole(*P.Control)) continue;
      if (P.PropName == "recno") {
        // A re-rendered grid already shows its current row.
        bool Redrawn = false;
        // Each class is matched its own way: a query grid by pointer among the changed queries, a
        // sub-form's grid by id among the changed forms, a form by pointer there. A control of
        // another class never counts as redrawn, so its entry is sent.
        if (auto* Q = dynamic_cast<TkxQueryGrid*>(P.Control)) {
          for (int J = 0; J < RS.ChangedQueries.Count() && !Redrawn; ++J)
            Redrawn = static_cast<TSsRecordSet*>(RS.ChangedQueries.Items(J))->QueryGrid() == Q;
        } else if (auto* G = dynamic_cast<TkxGrid*>(P.Control)) {
          for (int J = 0; J < RS.ChangedForms.Count() && !Redrawn; ++J) {
            TkxForm* Sub = static_cast<TSsRecordSet*>(RS.ChangedForms.Items(J))->OwnForm();
            // A grid carries the id of the sub-form it lists: grid 7 is redrawn when a changed
            // record set's form has id 7.
            Redrawn = Sub && Sub->Id == G->Id;
          }
        } else if (auto* F = dynamic_cast<TkxForm*>(P.Control)) {
          for (int J = 0; J < RS.ChangedForms.Count() && !Redrawn; ++J)
            Redrawn = static_cast<TSsRecordSet*>(RS.ChangedForms.Items(J))->OwnForm() == F;
        }
        if (Redrawn) continue;
      }
      W.BeginObject()
          .Key("name")
          .String(GetControlId(P))
          .Key("type")
          .String(P.Control->ClassName())
          .Key("prop")
          .String(P.PropName)
          .Key("value")
          .String(GetValueText(P))
          .EndObject();
    }
    W.EndArray();
    W.Key("tables").BeginArray();
    for (int I = 0; I < RS.ChangedForms.Count(); ++I) {
      TkxForm* Sub = static_cast<TSsRecordSet*>(RS.ChangedForms.Items(I))->OwnForm();
      // A changed record set whose form has no grid on this form sends no table.
      TkxGrid* Grid = Sub ? Form.FindGrid(Sub->Id) : nullptr;
      if (!Grid || !H.IsShownForRole(*Grid)) continue;
      W.BeginObject()
          .Key("table")
          .String(ElementId('t', Sub->Id))
          .Key("html")
          .String(GridUpdateHtml(H, *Grid))
          .EndObject();
    }
    W.EndArray();
    W.Key("queries").BeginArray();
    std::vector<TkxPivotGrid*> PivotGrids;
    // Pivot tables are rendered while their query's data is at hand, but kept until the "queries"
    // array is closed.
    std::vector<std::pair<int32_t, std::string>> PivotItems;
    if (RS.ChangedQueries.Count() > 0) PivotGrids = Form.GetPivotGrids();
    for (int I = 0; I < RS.ChangedQueries.Count(); ++I) {
      auto* Q = static_cast<TSsRecordSet*>(RS.ChangedQueries.Items(I));
      const int32_t QId = Q->QueryId();
      TkxQueryGrid* Grid = Form.FindQueryGrid(QId);
      if (Grid && H.IsShownForRole(*Grid))
        W.BeginObject()
            .Key("query")
            .String(ElementId('q', QId))
            .Key("html")
            .String(GridUpdateHtml(H, *Grid))
            .EndObject();
      // One query may feed several pivot tables, each getting an entry under the same id, and they
      // are sent even when the query has no visible grid.
      for (TkxPivotGrid* P : PivotGrids)
        if (P->Id == QId && H.IsShownForRole(*P))
          PivotItems.emplace_back(QId, PivotGridTable(*P, &Q->Data()));
    }
    W.EndArray();
    W.Key("pivots").BeginArray();
    for (const auto& [QId, Html] : PivotItems)
      W.BeginObject().Key("pivot").Int(QId).Key("html").String(Html).EndObject();
    W.EndArray();
    W.Key("errors").BeginArray();
    // The object slot of each message holds a plain number, not a pointer to an object; it is cast
    // back to an integer for "id".
    for (int I = 0; I < Form.Msgs.Count(); ++I)
      W.BeginObject()
          .Key("msg")
          .String(Form.Msgs[I])
          .Key("id")
          .Int(int64_t(reinterpret_cast<intptr_t>(Form.Msgs.Objects(I))))
          .EndObject();
    W.EndArray();
    // Cleared once written, so that the next reply does not repeat them. A reply that navigates
    // skips this branch and leaves the messages in place.
    Form.Msgs.Clear();
    if (S.ShowDebug) {
      W.Key("debug").String(StrToHtml(S.DebugMsg, true));
      S.DebugMsg.clear();
    }
  }
  // The document's address and the print errors go out with an update and with a navigation alike.
  if (!RS.DocUrl.empty()) W.Key("docUrl").String(RS.DocUrl);
  if (!RS.PrintErrors.empty()) W.Key("printErrors").String(RS.PrintErrors);
  W.EndObject();

  // The renderer's pointer is cleared before the record set is deleted. From here on RS, Form and
  // Data must not be used; the reply's text lives in the writer and can still be taken. For a
  // sub-form the record set stays open.
  if (RS.GotoUrl == "back" && Form.PId == 0) {
    H.RecordSet = nullptr;
    S.FormRecordSets().DeleteRecordSet(&RS);
  }
  Json = W.Text();
}

} // namespace kx
