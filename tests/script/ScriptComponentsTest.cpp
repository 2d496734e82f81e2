// Scripts on the components of a form besides its fields: the lists that
// belong to a form, a combo box and a filter condition (seen by scripts as
// string lists of their own objects), query grids read by column caption,
// the print event, pictures and files, buttons, page controls, and query
// objects that write back.
#include "LocalHttpServer.h"
#include "ScriptHost.h"
#include "ScriptSession.h"
#include "data/TestDatabase.h"

#include "base/SharedLists.h"
#include "data/DBEngine.h"
#include "data/PrintPorts.h"
#include "data/ScriptPorts.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "model/ElementIds.h"
#include "model/FilterObject.h"
#include "model/KxFields.h"
#include "model/KxForm.h"
#include "pascal/HostObject.h"
#include "pascal/Runner.h"
#include "render/PrintToTemplate.h"
#include "script/ScriptErrors.h"
#include "script/ScriptRunners.h"
#include "script/ScriptServices.h"
#include "sql/SqlServices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kx::test {
namespace {

using Strings = std::vector<std::string>;

// Runs Pascal procedures against the Products form of a test database and checks them from both
// sides: what the script traced, and what the form, its files or its changed properties hold
// afterwards. A test opens a session through Open with its module text, calls a procedure by name
// on the record set's runner, then takes the trace, which empties it for the next step. The
// database is built once for the suite and shared, while the session and the installed services
// are renewed for each test. Script errors come back as text, so an empty string means success.
std::string ReadAll(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

// The atelier design: 1 Products (Edit1 "Product", ComboBox1 "Unit" with the
// items pcs and box, DBImage1 "Photo", File1 "Contract", RecordId1 "Code", the picture
// imgLogo, the button bnGo, PageControl1 with TabSheet1 "General" and
// TabSheet2 "More", and the query grid qgLines over 2 Lines, whose columns
// are captioned "Quantity" and "Unit price" for the fields Qty and Price).
// Product 1 is Nails (unit box); the lines are Nails 2 x 1.5, Screws
// 3 x 2.25 and Bolts 1 x 4.
class ScriptComponents : public ::testing::Test {
protected:
  // Built once, since the tests only need the same starting data. A test that writes to the
  // database must therefore undo its writes, as QueryObjectsWriteBack does by deleting the line it
  // adds.
  static void SetUpTestSuite() {
    Client();
    Db() = BuildTestDatabase("atelier");
  }
  // The path is static because SetUpTestSuite runs without a fixture object; the reference lets it
  // assign the path that Open reads later.
  static std::string& Db() {
    static std::string Path;
    return Path;
  }
  void SetUp() override {
    // Trace and last error are shared beyond one test, so leftovers of an earlier one are dropped
    // first. The services are installed before Open makes a session.
    TakeTrace();
    ClearLastScriptError();
    InstallScriptServices(TraceOptions());
    SetSqlServices(&SqlDialectServices());
    SetPrintServices(&TemplatePrintServices());
  }
  void TearDown() override {
    // The session goes first, while the services it worked with are still installed; they are then
    // taken down in the reverse order of SetUp.
    Atelier.reset();
    SetPrintServices(nullptr);
    SetSqlServices(nullptr);
    UninstallScriptServices();
  }
  // The Products record set of a session whose Products module is Module,
  // on product 1.
  TSsRecordSet& Open(const std::string& Module) {
    Atelier = std::make_unique<TScriptSession>(
        Db(), std::vector<TScriptRow>{{1, skWebForm, "ProductsModule", Module}});
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this method has to
    // return a reference. The messages are printed so that a typing error in a test's module is
    // easy to find.
    EXPECT_FALSE(Atelier->Session().GetScriptMan().HasErrors())
        << MessageText(Atelier->Session().GetScriptMan());
    TSsRecordSet& RS = Atelier->Session().AddRecordSet(Atelier->Design(1));
    RS.OpenRecord(1);
    // Opening the record may itself note changes; clearing them leaves Props with what the script
    // does.
    RS.ClearChanges();
    return RS;
  }
  // Gives "" on success, otherwise the exception's text or a note that the procedure does not
  // exist, so a misspelt name cannot pass as success. It passes no arguments; tests that need some
  // call TryRunProc themselves.
  static std::string Run(TSsRecordSet& RS, const std::string& Name) {
    Variant R;
    try {
      if (!RS.Runner->TryRunProc(Name, {}, R)) return "no procedure " + Name;
    } catch (const std::exception& E) {
      return E.what();
    }
    return "";
  }
  // One text per noted change, in the order they are held, as control id, space, property:
  // "PageControl1 tabindex".
  static Strings Props(TSsRecordSet& RS) {
    Strings R;
    for (int I = 0; I < RS.ChangedProps.Count(); ++I)
      R.push_back(GetControlId(RS.ChangedProps.GetProps(I)) + " " +
                  RS.ChangedProps.GetProps(I).PropName);
    return R;
  }
  static Strings Lines(const TStringList& L) {
    Strings R;
    for (const auto& I : L)
      R.push_back(I.Str);
    return R;
  }
  // Owns the session, and with it the record set Open returns; another Open or TearDown ends that
  // reference's use.
  std::unique_ptr<TScriptSession> Atelier;
};

TEST_F(ScriptComponents, ListsOfTheFormAndItsPartsAreTheirOwn) {
  TSsRecordSet& RS = Open(
      "procedure Changed(Sender: TObject); begin Trace('changed ' + TStrings(Sender).Text); end;\n"
      "procedure Work; var L: TStringList; F: TFilterField; begin\n"
      "  Self.Msgs.Add('first');\n"
      "  if Self.Msgs = Self.Msgs then Trace('one view');\n"
      "  ComboBox1.Items.Add('kg'); ComboBox1.Items.Delete(0);\n"
      "  Trace(ComboBox1.Items.CommaText + ' ' + IntToStr(ComboBox1.Items.IndexOf('kg')));\n"
      "  L := TStringList.Create; L.Add('m'); L.Add('l');\n"
      "  ComboBox1.Items := L; L.Add('not copied');\n"
      "  Trace(ComboBox1.Items.Text);\n"
      "  L.Assign(Self.Msgs); Trace(L.Text);\n"
      "  SplitStr('x;y', ';', Self.Msgs); Trace(IntToStr(Self.Msgs.Count));\n"
      "  Self.Msgs := L; L.Free;\n"
      "  F := Self.Filter.AddField('Product');\n"
      "  F.Values.Add('A .. C'); F.Values.Add('Nails');\n"
      "  Trace(F.Value[0] + '|' + F.EndValue[0] + '|' + F.Value[1] + '|' + F.EndValue[1]);\n"
      "  Self.Msgs.OnChange := @Changed; Self.Msgs.Add('seen');\n"
      "  Self.Msgs.OnChange := nil; Self.Msgs.Add('unseen');\n"
      "  try Self.Msgs.AddObject('x', Self); except on E: Exception do Trace(E.Message); end;\n"
      "  Self.Msgs.Free; Self.Msgs.Add('after free');\n"
      "end;\n"
      "procedure Gone; var Fm: TkxForm; L: TStrings; begin\n"
      "  Fm := Session.CreateForm('Products'); L := Fm.Msgs; Fm.Free;\n"
      "  try L.Add('x'); except on E: Exception do Trace(E.Message); end;\n"
      "end;");
  EXPECT_EQ(Run(RS, "Work"), "");
  // Items starts as pcs, box; adding kg and deleting index 0 leaves box, kg with kg at 1.
  // Assigning L copies it, so "not copied" never reaches Items. SplitStr replaces the messages
  // with x and y, hence 2. The range "A .. C" gives A and C, while the single value Nails has an
  // empty Value and stands in EndValue.
  EXPECT_EQ(TakeTrace(),
            (Strings{"one view", "box,kg 1", "m\nl\n", "first\n", "2", "A|C||Nails",
                     "changed first\nseen\n", "The items of this list cannot hold objects"}));
  TkxForm& Fm = *RS.OwnForm();
  // "first" is back because L had copied the messages before SplitStr overwrote them. "unseen" is
  // added without a trace, as OnChange was nil by then; the refused AddObject adds nothing; and
  // Free called by a script leaves the form's list in use, so "after free" arrives.
  EXPECT_EQ(Lines(Fm.Msgs), (Strings{"first", "seen", "unseen", "after free"}));
  auto* Combo = dynamic_cast<TkxComboBox*>(Fm.FindControlByName("ComboBox1"));
  ASSERT_NE(Combo, nullptr);
  EXPECT_EQ(Lines(Combo->Items), (Strings{"m", "l"}));
  ASSERT_EQ(Fm.Filter.Count(), 1);
  // The condition keeps the texts as they were added; the range is split only when Value and
  // EndValue are read.
  EXPECT_EQ(Lines(Fm.Filter.Fields(0)->Values), (Strings{"A .. C", "Nails"}));
  // The design keeps its items: the script changed this form copy's.
  auto* Design =
      dynamic_cast<const TkxComboBox*>(Atelier->Design(1).FindControlByName("ComboBox1"));
  ASSERT_NE(Design, nullptr);
  EXPECT_EQ(Lines(Design->Items), (Strings{"pcs", "box"}));

  // L still refers to the messages of a form that has been freed. The script must get an exception
  // it can catch, not reach into the freed form.
  EXPECT_EQ(Run(RS, "Gone"), "");
  EXPECT_EQ(TakeTrace(), (Strings{"Access to the list of a freed object"}));
}

// The objects of a form's messages are the ids of the fields they are
// about, and a script's own list keeps its objects as links only it can
// read: copied into the form's or a part's list by any route, such a list
// gives its texts alone.
TEST_F(ScriptComponents, ScriptObjectsStayOutOfTheListsOfParts) {
  TSsRecordSet& RS = Open("procedure Work; var L: TStringList; begin\n"
                          "  L := TStringList.Create; L.AddObject('about Self', Self);\n"
                          "  Self.Msgs := L; Self.Msgs.AddStrings(L); Self.Msgs.Assign(L);\n"
                          "  Self.Msgs.AddStrings(L);\n"
                          "  ComboBox1.Items := L; ComboBox1.Items.AddStrings(L);\n"
                          "  Self.Filter.AddField('Product').Values.Assign(L);\n"
                          "  L.Free;\n"
                          "end;");
  EXPECT_EQ(Run(RS, "Work"), "");
  TkxForm& Fm = *RS.OwnForm();
  auto* Combo = dynamic_cast<TkxComboBox*>(Fm.FindControlByName("ComboBox1"));
  ASSERT_NE(Combo, nullptr);
  ASSERT_EQ(Fm.Filter.Count(), 1);
  // Count follows from the calls: for Msgs the assignment gives 1, AddStrings 2, Assign starts
  // over at 1 and the last AddStrings makes 2. Items gets an assignment and one AddStrings, so 2;
  // Values gets one Assign, so 1.
  struct {
    const char* Name;
    const TStringList& List;
    size_t Count;
  } Lists[] = {
      {"Msgs", Fm.Msgs, 2}, {"Items", Combo->Items, 2}, {"Values", Fm.Filter.Fields(0)->Values, 1}};
  for (const auto& C : Lists) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Lines(C.List), Strings(C.Count, "about Self"));
    for (const auto& Item : C.List)
      EXPECT_EQ(Item.Obj, nullptr);
  }
}

// The lists of a form and its parts serve wherever a script's own list
// does: as the HTTP client's headers and as the fields of a form post.
TEST_F(ScriptComponents, ListsOfPartsServeAsTheClientsLists) {
  kxtest::TLocalHttpServer Server(
      [](const kxtest::TSeenRequest&) { return kxtest::Answer(200, "ok"); });
  // The #10 in the script is a line feed, so Msgs holds two lines, which the post joins as
  // "a=1&b=2".
  TSsRecordSet& RS = Open("procedure Post(const Url: String); var C: THttpClient; begin\n"
                          "  ComboBox1.Items.Text := 'X-Unit: box';\n"
                          "  Self.Msgs.Text := 'a=1'#10'b=2';\n"
                          "  C := THttpClient.Create;\n"
                          "  try\n"
                          "    C.RequestHeaders := ComboBox1.Items;\n"
                          "    C.FormPost(Url, Self.Msgs);\n"
                          "  finally C.Free; end;\n"
                          "end;");
  Variant R;
  try {
    RS.Runner->TryRunProc("Post", {Variant(Server.Url("/form"))}, R);
  } catch (const std::exception& E) {
    ADD_FAILURE() << E.what();
  }
  std::vector<kxtest::TSeenRequest> Seen = Server.Seen();
  // ASSERT stops here if no request came, since the lines below index the first one.
  ASSERT_EQ(Seen.size(), 1u);
  EXPECT_EQ(Seen[0].Header("X-Unit"), "box");
  EXPECT_EQ(Seen[0].Body, "a=1&b=2");
}

// A form's runner lives as long as its record set, and a script that sets
// up its filter anew on every call reaches the values of a new condition
// each time: the list objects of conditions that are gone go too, not when
// the record set does.
TEST_F(ScriptComponents, ListsOfPartsThatAreGoneDoNotPileUp) {
  TSsRecordSet& RS = Open("var Last: TStrings;\n"
                          "procedure Narrow; begin\n"
                          "  Self.Filter.Clear; Last := Self.Filter.AddField('Product').Values;\n"
                          "  Last.Add('Nails');\n"
                          "end;");
  // The script's global variables are reached only through the Pascal runner's Exec, so the
  // general runner is cast down and checked before use.
  auto* Script = dynamic_cast<TPascalRunScript*>(RS.Runner.get());
  ASSERT_TRUE(Script && Script->Exec());
  // Follows the global Last to the host object behind it and returns that object's link, or null
  // if a step fails. The link is a shared pointer that can outlive the list object; its Obj tells
  // whether the object is still there.
  auto ListOfLast = [&]() -> std::shared_ptr<HostLink> {
    pascal::Value V;
    if (!Script->Exec()->GetGlobal("Last", V)) return nullptr;
    auto* Ref = dynamic_cast<pascal::HostRef*>(static_cast<pascal::ObjectRef*>(V.P));
    return Ref && Ref->Object() ? Ref->Object()->Link() : nullptr;
  };
  EXPECT_EQ(Run(RS, "Narrow"), "");
  std::shared_ptr<HostLink> First = ListOfLast();
  ASSERT_TRUE(First && First->Obj);
  EXPECT_EQ(Run(RS, "Narrow"), "");
  // The second call cleared the filter, so the first condition's list must be gone now, with the
  // record set still open. Only the link is held here, and its Obj has become null.
  EXPECT_EQ(First->Obj, nullptr);
  std::shared_ptr<HostLink> Now = ListOfLast();
  ASSERT_TRUE(Now && Now->Obj);
  ASSERT_EQ(RS.OwnForm()->Filter.Count(), 1);
  EXPECT_EQ(Lines(RS.OwnForm()->Filter.Fields(0)->Values), Strings{"Nails"});
}

TEST_F(ScriptComponents, AQueryGridReadsItsRowsByColumnCaption) {
  TSsRecordSet& RS =
      Open("procedure Work; var Q: TkxQueryGrid; Sum: Double; begin\n"
           "  Q := Self.Queries['Lines']; Trace(Q.QueryName + ' ' + IntToStr(Q.RecordCount));\n"
           "  Q.MoveFirst; Sum := 0;\n"
           "  while not Q.EOF do begin\n"
           "    Sum := Sum + Q.AsI['Quantity'] * Q.AsF['Unit price']; Q.MoveNext;\n"
           "  end;\n"
           "  Trace(IntToStr(Round(Sum * 100)));\n"
           "  Q.MoveTo(2); Trace(IntToStr(Q.RecNo) + ' ' + VarToStr(Q['Quantity']));\n"
           "  Q.MoveTo(Low(Integer)); Trace(IntToStr(Q.RecNo)); Q.MoveTo(2);\n"
           "  if Q.Locate('Quantity', [1], []) then Trace('located ' + Q.AsS['Unit price']);\n"
           "  try Trace(VarToStr(Q['Qty'])); except on E: Exception do Trace(E.Message); end;\n"
           "  try Trace(Q.AsS['Price']); except on E: Exception do Trace(E.Message); end;\n"
           "end;");
  EXPECT_EQ(Run(RS, "Work"), "");
  // The sum is 2 x 1.5 + 3 x 2.25 + 1 x 4 = 13.75, traced as 1375 so that the text does not depend
  // on how a fraction is written. MoveTo(2) lands on Screws with quantity 3, and a far too low row
  // number stops at row 1. Locate for quantity 1 finds Bolts at price 4. The field names Qty and
  // Price are refused, as only captions count.
  EXPECT_EQ(TakeTrace(), (Strings{"Lines 3", "1375", "2 3", "1", "located 4", "Field not found: Qty",
                                  "Field not found: Price"}));
}

// A value the handler accepts is printed in place of the field's own; the
// handler hears the start and the end of the print as well.
TEST_F(ScriptComponents, ThePrintEventSuppliesValues) {
  TSsRecordSet& RS =
      Open("procedure DoPrint(Sender: TObject; Action: TPrintAction; const SourceName, FieldName: "
           "String;\n"
           "  var Value: String; var Accept: Boolean);\n"
           "begin\n"
           "  if Action in [paBeginPrint, paEndPrint] then Trace(IntToStr(Ord(Action)));\n"
           "  if (Action = paPrintField) and (FieldName = 'Product') then begin\n"
           "    Value := 'Steel nails'; Accept := True;\n"
           "  end;\n"
           "end;\n"
           "procedure Work; var E: String; L: TStringList; begin\n"
           "  Self.OnPrint := @DoPrint;\n"
           "  L := TStringList.Create;\n"
           "  L.LoadFromFile(Self.Print('product.xml', 'out.xml', E, False));\n"
           "  Trace(Trim(L.Text) + '|' + E); L.Free;\n"
           "end;");
  // The folder's path comes from the session, so the template can be written only after Open, but
  // before the script prints. The unnamed stream closes at the end of its statement, which puts
  // the text on disk in time.
  std::filesystem::create_directories(Atelier->Session().GetTemplatesDir());
  std::ofstream(Atelier->Session().GetTemplatesDir() + "product.xml")
      << "<?xml version=\"1.0\"?>\n<p>[Product] [Unit]</p>";
  EXPECT_EQ(Run(RS, "Work"), "");
  Strings T = TakeTrace();
  // The texts "0" and "1" are the ordinals of paBeginPrint and paEndPrint, traced around the
  // fields; the third entry is the printed file. Accept is set for Product alone, so Unit prints
  // its own value, box.
  ASSERT_EQ(T.size(), 3u) << ::testing::PrintToString(T);
  EXPECT_EQ(T[0], "0");
  EXPECT_EQ(T[1], "1");
  EXPECT_NE(T[2].find("<p>Steel nails box</p>|"), std::string::npos) << T[2];
}

TEST_F(ScriptComponents, PicturesAndFilesLoadAndSave) {
  // Dir ends in a slash because the script appends bare file names to it.
  const std::string Dir = ScratchDir() + "/atelier-files/";
  std::filesystem::create_directories(Dir);
  const std::string Png = std::string(KX_TEST_DATA_DIR) + "/atelier/images/logo.png";
  std::ofstream(Dir + "terms.txt") << "the terms";
  TSsRecordSet& RS = Open(
      "procedure Work(const Dir, Png: String); var S: TMemoryStream; begin\n"
      "  Trace(IntToStr(DBImage1.ThumbSize) + ' ' + RecordId1.FieldName + ' ' +\n"
      "    IntToStr(RecordId1.Id));\n"
      "  Self.Edit;\n"
      "  if not DBImage1.WasChanged then Trace('unchanged');\n"
      "  DBImage1.LoadFromFile(Png);\n"
      "  if DBImage1.WasChanged then Trace('photo ' + ExtractFileName(DBImage1.SourceFileName));\n"
      "  DBImage1.SaveToFile(Dir + 'photo.png');\n"
      "  S := TMemoryStream.Create; DBImage1.SaveToStream(S); Trace(IntToStr(S.Size)); S.Free;\n"
      "  File1.LoadFromFile(Dir + 'terms.txt');\n"
      "  if File1.WasChanged then Trace('file ' + ExtractFileName(File1.SourceFileName));\n"
      "  File1.SaveToFile(Dir + 'copy.txt');\n"
      "  File1.Clear; if File1.SourceFileName = '' then Trace('file cleared');\n"
      "  imgLogo.SaveToFile(Dir + 'logo.png');\n"
      "  S := TMemoryStream.Create; imgLogo.SaveToStream(S); S.Position := 0;\n"
      "  imgLogo.LoadFromStream(S); S.Free;\n"
      "  imgLogo.ImageName := 'logo'; imgLogo.ImageName := 'other';\n"
      "  Self.Cancel;\n"
      "end;");
  Variant R;
  // Called directly because Work takes arguments. There is no try here: an exception that leaves
  // the script fails the test through the framework.
  RS.Runner->TryRunProc("Work", {Variant(Dir), Variant(Png)}, R);
  const std::string Logo = ReadAll(Png);
  // The number after "photo logo.png" is the size of the stream the photo was saved to; it equals
  // the file's size, so the picture is stored byte for byte. WasChanged must be false after Edit
  // and true only after a load.
  EXPECT_EQ(TakeTrace(), (Strings{"40 Code 105", "unchanged", "photo logo.png",
                                  std::to_string(Logo.size()), "file terms.txt", "file cleared"}));
  EXPECT_EQ(ReadAll(Dir + "photo.png"), Logo);
  // The copy was saved before File1.Clear, so it still has the text.
  EXPECT_EQ(ReadAll(Dir + "copy.txt"), "the terms");
  EXPECT_EQ(ReadAll(Dir + "logo.png"), Logo);
  // The stream load and the new name change the picture: the page shows it.
  Strings P = Props(RS);
  // Asks only that the entry is present, since the script changes other controls as well and their
  // entries are not the subject here.
  EXPECT_NE(std::find(P.begin(), P.end(), "imgLogo bitmap"), P.end());
}

TEST_F(ScriptComponents, ButtonsAndPagesAnswerScripts) {
  TSsRecordSet& RS = Open(
      "procedure Clicked(Sender: TObject); begin Trace('clicked ' + TComponent(Sender).Name); "
      "end;\n"
      "procedure Buttons; begin\n"
      "  bnGo.SetClickHandler(@Clicked); bnGo.Click;\n"
      "  if Assigned(bnGo.OnClick) then Trace('handler kept');\n"
      "  bnGo.OnClick := nil; bnGo.Click;\n"
      "end;\n"
      "procedure SamePage; begin PageControl1.ActivePageIndex := 0; end;\n"
      "procedure Pages; begin\n"
      "  Trace(IntToStr(PageControl1.PageCount) + ' ' + PageControl1.Pages[1].Caption + ' ' +\n"
      "    IntToStr(TabSheet2.PageIndex) + ' ' + IntToStr(PageControl1.ActivePageIndex));\n"
      "  PageControl1.ActivePageIndex := 1;\n"
      "  TabSheet2.TabVisible := False;\n"
      "  Trace(IntToStr(PageControl1.ActivePageIndex));\n"
      "  if not TabSheet2.TabVisible then Trace('hidden');\n"
      "  try Trace(PageControl1.Pages[2].Caption); except on E: Exception do "
      "Trace(E.Message); end;\n"
      "end;");
  EXPECT_EQ(Run(RS, "Buttons"), "");
  // Only two entries: after OnClick is set to nil, the second Click traces nothing.
  EXPECT_EQ(TakeTrace(), (Strings{"clicked bnGo", "handler kept"}));
  // Drops what the button calls may have noted, so that the empty list below speaks for SamePage
  // alone: setting the page that is already active is no change.
  RS.ClearChanges();
  EXPECT_EQ(Run(RS, "SamePage"), "");
  EXPECT_EQ(Props(RS), Strings{});
  EXPECT_EQ(Run(RS, "Pages"), "");
  // "2 More 1 0" is the page count, the caption of page 1, the index of TabSheet2 and the active
  // page. Hiding TabSheet2 while it is active moves the active page back to 0. With two pages,
  // index 2 is out of bounds.
  EXPECT_EQ(TakeTrace(), (Strings{"2 More 1 0", "0", "hidden", "List index (2) out of bounds"}));
  // The active page changed twice, to 1 and back to 0, yet its property is listed once.
  EXPECT_EQ(Props(RS), (Strings{"PageControl1 tabindex", "TabSheet2 visible"}));
}

TEST_F(ScriptComponents, QueryObjectsWriteBack) {
  // Result columns are read by names such as f201 for Item and f202 for Qty, not by the names in
  // brackets. The new line is looked up by its quantity 9, which none of the three original lines
  // has, and then deleted through its id. The contract edit is posted to the query only and ends
  // with CancelUpdates instead of ApplyUpdates, so it is not written.
  TSsRecordSet& RS = Open(
      "procedure Work; var Q: TkxSQLQuery; S: TStringStream; Id: Integer; begin\n"
      "  Q := Session.SQLSelect('select id, [Item], [Qty] from [Lines] order by id');\n"
      "  if Q.UseGenerator = ugAppend then Trace('generator');\n"
      "  Q.Append; Q['f201'] := 'Washers'; Q.AsI['f202'] := 9; Q.Post;\n"
      "  Id := Q.AsI['id']; if Id > 3 then Trace('new id');\n"
      "  Q.ApplyUpdates; Q.Free;\n"
      "  Q := Session.SQLSelect('select [Item] from [Lines] where [Qty] = 9');\n"
      "  Trace(IntToStr(Q.RecordCount) + ' ' + Q.AsS['f201']); Q.Free;\n"
      "  Q := Session.SQLSelect('select id from [Lines] where id = ' + IntToStr(Id));\n"
      "  Q.Delete; Q.ApplyUpdates; Q.Free;\n"
      "  Q := Session.SQLSelect('select id, [Contract], [Product] from [Products]');\n"
      "  Q.Edit; S := TStringStream.Create('contract text');\n"
      "  Q.LoadFromStream('f104', S); S.Free; Q.Post;\n"
      "  S := TStringStream.Create(''); Q.SaveToStream('f104', S); Trace(S.DataString); S.Free;\n"
      "  S := TStringStream.Create('x');\n"
      "  try Q.LoadFromStream('f101', S); except on E: Exception do Trace(E.Message); end;\n"
      "  S.Free;\n"
      "  Q.CancelUpdates; Q.Free;\n"
      "  Q := Session.SQLSelect('select count(*) from [Lines]'); Trace(Q.Field[0].AsString); "
      "Q.Free;\n"
      "end;");
  EXPECT_EQ(Run(RS, "Work"), "");
  // "new id" needs an id above 3, the three lines being there already. The closing "3" shows that
  // the added line was deleted again, which the other tests rely on.
  EXPECT_EQ(TakeTrace(), (Strings{"generator", "new id", "1 Washers", "contract text",
                                  "Field \"f101\" is not a blob.", "3"}));
}

} // namespace
} // namespace kx::test
