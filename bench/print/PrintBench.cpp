// What printing a long document costs: 1,000 order rows of one customer
// printed through a .docx whose table row holds "{grid|Orders}" and four
// fields, with a style part as large as Word writes. The anchor is libzip
// alone reading every entry of the same template and writing them anew with
// the printed word/document.xml (both compress the same bytes at libzip's
// default level). The two take turns; the best round of each is printed
// with their ratio (target at most 3).
// The anchor does: read every entry of the template and write them anew
// with the printed document part (the same bytes compressed alike). It
// does not do: parse the template XML, expand its tags, read the rows or
// format their values.
//
//   bench_print [rounds, default 10] [scratch folder, default /tmp]
#include "base/AppPaths.h"
#include "base/AppSettings.h"
#include "bench/BenchReport.h"
#include "data/AppDatabaseBuilder.h"
#include "data/DBEngine.h"
#include "data/MetaData.h"
#include "data/Session.h"
#include "data/SessionRecordSets.h"
#include "db/FbClient.h"
#include "model/FormManager.h"
#include "model/KxForm.h"
#include "render/PrintToTemplate.h"

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kx;
using Clock = std::chrono::steady_clock;

namespace {

// Sets how many rows WriteDesign puts in t2.csv, and so how many the print has to expand. It must
// stay at 96 or more: the check in main looks for "Product number 96", which the formula I % 97
// first yields at row 96.
constexpr int kRows = 1000;

double Seconds(Clock::time_point Since) {
  return std::chrono::duration<double>(Clock::now() - Since).count();
}

// The parent folders are made first because ofstream creates none. The stream is a temporary, so
// it is flushed and closed at the end of the statement and the file can be read as soon as this
// returns.
void WriteFile(const std::string& Path, const std::string& Text) {
  std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
  std::ofstream(Path, std::ios::binary) << Text;
}

// Customers (a name) with the sub-form Orders (product, quantity, price, date).
void WriteDesign(const std::string& Dir) {
  WriteFile(Dir + "/settings.xml", "<settings DesignTimePPI=\"96\"/>");
  // The ids tie the design together: the grid's Id 2 is the Id of the orders form, whose PId 1
  // points back here, and control 101 has its data in column f101 of t1.csv.
  WriteFile(Dir + "/forms/1-customers.lfm", R"(object fmCustomers: TkxForm
  Id = 1
  FormCaption = 'Customers'
  object Edit1: TkxEdit
    Id = 101
    FieldName = 'Name'
    FieldSize = 40
    TabOrder = 0
  end
  object grdOrders: TkxGrid
    Id = 2
    Columns = <
      item
        Tag = 201
        Title.Caption = 'Product'
      end>
  end
end
)");
  // The field names here are the ones the template's table row puts in brackets. Rename one and
  // the tag in WriteTemplate has to follow. Controls 201 to 204 match columns f201 to f204 of
  // t2.csv.
  WriteFile(Dir + "/forms/2-orders.lfm", R"(object fmOrders: TkxForm
  Id = 2
  PId = 1
  FormCaption = 'Orders'
  object Edit1: TkxEdit
    Id = 201
    FieldName = 'Product'
    FieldSize = 40
    TabOrder = 0
  end
  object CalcEdit1: TkxCalcEdit
    Id = 202
    FieldName = 'Quantity'
    TabOrder = 1
  end
  object CalcEdit2: TkxCalcEdit
    Id = 203
    FieldName = 'Price'
    Precission = 2
    TabOrder = 2
  end
  object DateEdit1: TkxDateEdit
    Id = 204
    FieldName = 'Date'
    TabOrder = 3
  end
end
)");
  WriteFile(Dir + "/data/t1.csv", "id,f101\n1,Northwind Traders\n");
  std::string Orders = "id,pid,f201,f202,f203,f204\n";
  // Row 100, for example, becomes "100,1,Product number 3,10,0.25,2024-02-11". The pid is 1
  // throughout, so all rows belong to the single customer. The month runs from 01 to 09 and the
  // day from 10 to 18, so the fixed "-0" and "-1" prefixes give a valid date for any I.
  for (int I = 1; I <= kRows; ++I)
    Orders += std::to_string(I) + ",1,Product number " + std::to_string(I % 97) + "," +
              std::to_string(I % 13 + 1) + "," + std::to_string(I % 50) + ".25,2024-0" +
              std::to_string(I % 9 + 1) + "-1" + std::to_string(I % 9) + "\n";
  WriteFile(Dir + "/data/t2.csv", Orders);
}

// Text goes into the XML unescaped, so it must hold no "&" or "<". Each text, tags included, stays
// within one run, and xml:space keeps blanks at its ends.
std::string Run(const std::string& Text) {
  return "<w:r><w:rPr><w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\"/><w:sz "
         "w:val=\"20\"/></w:rPr>"
         "<w:t xml:space=\"preserve\">" +
         Text + "</w:t></w:r>";
}

std::string Cell(const std::string& Text) {
  return "<w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/></w:tcPr><w:p><w:pPr><w:spacing "
         "w:after=\"0\"/></w:pPr>" +
         Run(Text) + "</w:p></w:tc>";
}

void WriteTemplate(const std::string& Path) {
  // The first table row is a plain heading. The second opens the grid tag in its first cell and
  // closes it with {end} in its last, so the repeated part is exactly one table row.
  std::string Doc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document "
      "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p>" +
      Run("Orders of [Name]") +
      "</w:p><w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/></w:tblPr>"
      "<w:tr>" +
      Cell("Product") + Cell("Quantity") + Cell("Price") + Cell("Date") + "</w:tr><w:tr>" +
      Cell("{grid|Orders}[Product]") + Cell("[Quantity]") + Cell("[Price]") + Cell("[Date]{end}") +
      "</w:tr></w:tbl><w:sectPr/></w:body></w:document>";
  // Word writes a style for every built-in style it knows of: some 40 KB.
  std::string Styles = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles "
                       "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">";
  for (int I = 0; I < 160; ++I)
    Styles += "<w:style w:type=\"paragraph\" w:styleId=\"Style" + std::to_string(I) +
              "\"><w:name w:val=\"Style " + std::to_string(I) +
              "\"/><w:basedOn w:val=\"Normal\"/><w:uiPriority w:val=\"39\"/><w:unhideWhenUsed/>"
              "<w:pPr><w:spacing w:after=\"100\"/><w:ind w:left=\"" +
              std::to_string(I * 20) + "\"/></w:pPr><w:rPr><w:sz w:val=\"22\"/></w:rPr></w:style>";
  Styles += "</w:styles>";
  // These strings must live until zip_close below: zip_source_buffer, given 0 as its last
  // argument, only borrows the bytes, and libzip reads them when the archive is closed.
  const std::vector<std::pair<std::string, std::string>> Entries = {
      {"[Content_Types].xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Types "
       "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default "
       "Extension=\"rels\" "
       "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Override "
       "PartName=\"/word/document.xml\" ContentType=\"application/"
       "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
      {"_rels/.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
       "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
       "officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
      {"word/document.xml", Doc},
      {"word/styles.xml", Styles},
      {"word/_rels/document.xml.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
       "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
       "styles\" Target=\"styles.xml\"/></Relationships>"}};
  int Err = 0;
  zip_t* Z = zip_open(Path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &Err);
  if (!Z) throw Exception("cannot create " + Path);
  for (const auto& [Name, Data] : Entries)
    zip_file_add(Z, Name.c_str(), zip_source_buffer(Z, Data.data(), Data.size(), 0), 0);
  // The entries are compressed and the file written here, not in zip_file_add, so this is where a
  // full disk or a bad path shows.
  if (zip_close(Z) != 0) throw Exception("cannot write " + Path);
}

// Size is the uncompressed size from zip_stat, since zip_fread delivers the unpacked bytes. An
// entry of size 0 gives an empty string without a read.
std::string ReadEntry(zip_t* Z, zip_uint64_t I, size_t Size) {
  std::string Data(Size, '\0');
  zip_file_t* F = zip_fopen_index(Z, I, 0);
  if (Size) zip_fread(F, Data.data(), Size);
  zip_fclose(F);
  return Data;
}

// The anchor: every entry of the template read and written anew, the
// document part replaced by the printed one.
void Repack(const std::string& Template, const std::string& Out, const std::string& Printed) {
  int Err = 0;
  zip_t* In = zip_open(Template.c_str(), ZIP_RDONLY, &Err);
  zip_t* Z = zip_open(Out.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &Err);
  if (!In || !Z) throw Exception("cannot open the anchor's packages");
  // Holds each entry's bytes until zip_close has read them. The reserve matters: if the vector
  // grew, its strings would move, and short ones keep their characters inside the object, leaving
  // libzip with stale pointers. The template has five entries; one with more than eight needs a
  // larger reserve.
  std::vector<std::string> Keep;
  Keep.reserve(8);
  const zip_int64_t N = zip_get_num_entries(In, 0);
  for (zip_int64_t I = 0; I < N; ++I) {
    zip_stat_t St;
    zip_stat_index(In, zip_uint64_t(I), 0, &St);
    // The template's own document part is not unpacked; the printed text is copied in its place.
    Keep.push_back(std::string(St.name) == "word/document.xml"
                       ? Printed
                       : ReadEntry(In, zip_uint64_t(I), size_t(St.size)));
    zip_file_add(Z, St.name, zip_source_buffer(Z, Keep.back().data(), Keep.back().size(), 0), 0);
  }
  // Most of the anchor's work falls here, as closing compresses and writes all entries. It has to
  // come before Keep goes out of scope.
  if (zip_close(Z) != 0) throw Exception("cannot write " + Out);
  zip_discard(In);
}

std::string PrintedPart(const std::string& Docx) {
  int Err = 0;
  zip_t* Z = zip_open(Docx.c_str(), ZIP_RDONLY, &Err);
  if (!Z) throw Exception("cannot open " + Docx);
  zip_stat_t St;
  zip_stat(Z, "word/document.xml", 0, &St);
  std::string S =
      ReadEntry(Z, zip_uint64_t(zip_name_locate(Z, "word/document.xml", 0)), size_t(St.size));
  zip_discard(Z);
  return S;
}

} // namespace

int main(int argc, char** argv) {
  // atoi turns text that is no number into 0, which the check below rejects along with negative
  // counts.
  int Rounds = argc > 1 ? std::atoi(argv[1]) : 10;
  std::string Dir = argc > 2 ? argv[2] : "/tmp";
  if (Rounds <= 0) {
    std::fprintf(stderr, "bench_print: the number of rounds must be positive\n");
    return 2;
  }
  // The process id keeps runs side by side apart, and everything the bench writes by its own paths
  // lies under this folder, so one remove_all at the end clears it.
  std::string Base = Dir + "/kx-bench-print-" + std::to_string(getpid());
  int Status = 0;
  try {
    std::filesystem::create_directories(Base);
    WriteDesign(Base + "/design");
    const std::string Path = Base + "/orders.fdb";
    // An empty KX_FBCLIENT counts as unset.
    const char* Lib = std::getenv("KX_FBCLIENT");
    auto Client = TFbClient::Load(Lib && *Lib ? Lib : "libfbclient.so.2");
    SetDBClient(Client);
    TAppDatabaseBuilder(Client, Base + "/design").Build(Path);
    SetAppDir(Base + "/");
    // The section name is the one the session and OpenDesign are given below, so the three must
    // agree.
    AppSettings().LoadFromText("[Orders]\nDatabase=" + Path + "\n");
    const std::string Template = Base + "/orders.docx";
    WriteTemplate(Template);

    // Declared outside the block so that the designs outlive the session that opens one of them.
    // The block ends the session before the settings and the application folder are reset.
    TMetaManager Designs;
    {
      TSession S("bench", "Orders");
      S.OpenDesign(Designs, "Orders");
      S.RoleId = -1;
      std::filesystem::create_directories(S.GetCacheDir());
      TSsRecordSet& RS = S.AddRecordSet(*S.GetFormMan().FindForm(1));
      RS.OpenRecord(1);
      const std::string Out = S.GetCacheDir() + "orders.docx";
      std::string Errors;
      // This first print is not timed. It proves that the template works, warms things up and
      // supplies the document part the anchor packs. A true result is not enough: the error text
      // must be empty too.
      if (!PrintToTemplate(RS, Template, Out, Errors) || !Errors.empty())
        throw Exception("the print failed: " + Errors);
      const std::string Printed = PrintedPart(Out);
      // Rows 96, 193 and so on up to 969 carry this product name, so finding it shows that the
      // grid tag was expanded with order data rather than left as it was.
      if (std::count(Printed.begin(), Printed.end(), '\n') < 0 ||
          Printed.find("Product number 96") == std::string::npos)
        throw Exception("the printed document lacks its rows");

      // Starts above any real time, and since Rounds is at least 1 both values are replaced. The
      // minimum is kept because interference from the machine can only lengthen a round.
      double BestPrint = 1e9, BestAnchor = 1e9;
      for (int R = 0; R < Rounds; ++R) {
        auto T0 = Clock::now();
        PrintToTemplate(RS, Template, Out, Errors);
        BestPrint = std::min(BestPrint, Seconds(T0));
        T0 = Clock::now();
        Repack(Template, Base + "/anchor.docx", Printed);
        BestAnchor = std::min(BestAnchor, Seconds(T0));
      }
      std::printf("rounds:                 %d\n", Rounds);
      std::printf("rows printed:           %d (document part %zu bytes)\n", kRows, Printed.size());
      std::printf("print through template: %.2f ms (best)\n", BestPrint * 1e3);
      std::printf("libzip repack alone:    %.2f ms (best)\n", BestAnchor * 1e3);
      std::printf("ratio:                  %.2f (target at most 3)\n", BestPrint / BestAnchor);
      kxbench::ReportPair("print .docx vs libzip repack", BestPrint * 1e3, BestAnchor * 1e3, "ms",
                          "<=3");
    }
    AppSettings().LoadFromText("");
    SetAppDir("");
  } catch (const std::exception& Err) {
    std::fprintf(stderr, "bench_print: %s\n", Err.what());
    Status = 1;
  }
  // The error_code overload does not throw, so a failed cleanup neither escapes main nor changes
  // the exit status. It runs after a failure as well, because the handler sets Status instead of
  // returning.
  std::error_code Ec;
  std::filesystem::remove_all(Base, Ec);
  return Status;
}
