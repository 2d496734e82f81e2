/*
 * Reads the statement corpus from disk and shapes it for the tests. A family name leads to a path,
 * the path to a text, and the text is cut into cases at its comment lines; the whole corpus joins
 * the families in their fixed order. The other functions derive a client's statement or a test's
 * name from a case and leave the files alone.
 */
#include "SqlCorpus.h"

#include "base/FileText.h"

#include <cctype>
#include <sstream>

namespace kx::test {

const std::vector<std::string>& CorpusFamilies() {
  static const std::vector<std::string> Families{
      "data", "schema", "tables", "procedures", "privileges", "databases", "transactions"};
  return Families;
}

std::string CorpusPath(std::string_view Family) {
  return std::string(KX_TEST_DATA_DIR) + "/statements/" + std::string(Family) + ".sql";
}

std::string CorpusText(std::string_view Family) {
  return ReadFileText(CorpusPath(Family));
}

std::vector<TCorpusCase> ReadCorpus(std::string_view Family) {
  std::vector<TCorpusCase> Cases;
  std::istringstream In(CorpusText(Family));
  std::string Line;
  while (std::getline(In, Line)) {
    // Any line starting with "-- " opens a new case, so a statement cannot hold such a comment
    // line itself.
    if (Line.rfind("-- ", 0) == 0) {
      Cases.push_back({std::string(Family), Line.substr(3), {}});
      continue;
    }
    // Text before the first case line is dropped, as are blank lines before a statement; those
    // inside it are kept.
    if (Cases.empty()) continue;
    if (Line.empty() && Cases.back().Text.empty()) continue;
    Cases.back().Text += Line + "\n";
  }
  for (TCorpusCase& C : Cases)
    while (!C.Text.empty() && std::isspace(static_cast<unsigned char>(C.Text.back())))
      C.Text.pop_back();
  return Cases;
}

std::vector<TCorpusCase> ReadWholeCorpus() {
  std::vector<TCorpusCase> All;
  for (const std::string& F : CorpusFamilies()) {
    std::vector<TCorpusCase> Cases = ReadCorpus(F);
    All.insert(All.end(), Cases.begin(), Cases.end());
  }
  return All;
}

std::string WithoutTerminator(std::string_view Text) {
  while (!Text.empty() &&
         (std::isspace(static_cast<unsigned char>(Text.back())) || Text.back() == ';'))
    Text.remove_suffix(1);
  return std::string(Text);
}

std::string WithDir(std::string_view Text, std::string_view Dir) {
  std::string Result;
  for (size_t Pos = 0;;) {
    size_t At = Text.find("@DIR@", Pos);
    // Without a further match At is npos, and the oversized length makes substr take the rest of
    // the text.
    Result.append(Text.substr(Pos, At - Pos));
    if (At == std::string_view::npos) return Result;
    Result.append(Dir);
    // Skips the five characters of the mark. Dir itself is not searched again.
    Pos = At + 5;
  }
}

// Punctuation and spaces are dropped, so "a-b" and "a b" both end in "AB"; test names must differ,
// and so must case names beyond their punctuation.
std::string CorpusCaseName(const TCorpusCase& C) {
  std::string Name = C.Family + "_";
  bool Upper = true;
  for (char Ch : C.Name) {
    if (!std::isalnum(static_cast<unsigned char>(Ch))) {
      Upper = true;
      continue;
    }
    Name += Upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(Ch))) : Ch;
    Upper = false;
  }
  return Name;
}

} // namespace kx::test
