// The statement corpus of the tests: one file per statement family under
// data/statements/, each case a line "-- <name>" followed by one statement
// ending with ";". The round-trip test and the Firebird test read it here.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kx::test {

struct TCorpusCase {
  std::string Family; // the file's name without ".sql": "data", "schema", ...
  std::string Name;   // the text of the case's comment line
  std::string Text;   // the statement with its ";"
};

// A failing row shows its family and name, not the bytes of the case.
inline void PrintTo(const TCorpusCase& C, std::ostream* Out) {
  *Out << C.Family << ": " << C.Name;
}

// The families in the order the Firebird test runs them.
const std::vector<std::string>& CorpusFamilies();
std::string CorpusPath(std::string_view Family);
// The whole file's text.
std::string CorpusText(std::string_view Family);
std::vector<TCorpusCase> ReadCorpus(std::string_view Family);
// Every case of every family.
std::vector<TCorpusCase> ReadWholeCorpus();

// The statement as Firebird's client takes it: without the final ";".
std::string WithoutTerminator(std::string_view Text);
// Every "@DIR@" replaced by Dir.
std::string WithDir(std::string_view Text, std::string_view Dir);
// A test name made of the family and the case name: "schema_CreateGenerator".
std::string CorpusCaseName(const TCorpusCase& C);

} // namespace kx::test
