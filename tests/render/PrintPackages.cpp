/*
 * Builds zip archives from name and text pairs, reads them back into the same kind of pairs in
 * index order, and checks whether a text is XML. A test writes its template with WritePackage,
 * prints it, opens the result with ReadPackage and hands the pairs to EntryText or IsWellFormed.
 * Archives that cannot be opened or written throw, while an absent entry adds a test failure and
 * lets the test go on.
 */
#include "PrintPackages.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <zip.h>

#include <set>
#include <stdexcept>
#include <string_view>

namespace kx::test {

void WritePackage(const std::string& Path, const TEntries& Entries) {
  int Err = 0;
  zip_t* Z = zip_open(Path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &Err);
  if (!Z) throw std::runtime_error("cannot create " + Path);
  for (const auto& [Name, Data] : Entries) {
    // libzip keeps a pointer to this text and reads it in zip_close, so Entries must live until
    // then; the last 0 leaves the memory to its owner.
    zip_source_t* S = zip_source_buffer(Z, Data.data(), Data.size(), 0);
    zip_int64_t I = zip_file_add(Z, Name.c_str(), S, ZIP_FL_ENC_UTF_8);
    if (I < 0) throw std::runtime_error("cannot add " + Name);
    if (Name == "mimetype") zip_set_file_compression(Z, zip_uint64_t(I), ZIP_CM_STORE, 0);
  }
  if (zip_close(Z) != 0) throw std::runtime_error("cannot write " + Path);
}

TEntries ReadPackage(const std::string& Path) {
  int Err = 0;
  zip_t* Z = zip_open(Path.c_str(), ZIP_RDONLY, &Err);
  if (!Z) throw std::runtime_error("cannot open " + Path);
  TEntries Out;
  const zip_int64_t N = zip_get_num_entries(Z, 0);
  for (zip_int64_t I = 0; I < N; ++I) {
    zip_stat_t St;
    zip_stat_index(Z, zip_uint64_t(I), 0, &St);
    std::string Data(size_t(St.size), '\0');
    zip_file_t* F = zip_fopen_index(Z, zip_uint64_t(I), 0);
    if (!Data.empty()) zip_fread(F, Data.data(), Data.size());
    zip_fclose(F);
    Out.emplace_back(St.name, std::move(Data));
  }
  // Closes the archive without writing; the names were copied into Out before this.
  zip_discard(Z);
  return Out;
}

std::string EntryText(const TEntries& Entries, const std::string& Name) {
  for (const auto& [N, D] : Entries)
    if (N == Name) return D;
  ADD_FAILURE() << "no entry " << Name;
  return {};
}

bool IsWellFormed(const std::string& Xml, std::string& Error) {
  pugi::xml_document Doc;
  pugi::xml_parse_result R = Doc.load_buffer(Xml.data(), Xml.size());
  if (!R) {
    Error = std::string(R.description()) + " at " + std::to_string(R.offset);
    return false;
  }
  // The parser lets an attribute named twice pass; office readers refuse it.
  struct TUniqueAttributes : pugi::xml_tree_walker {
    std::string Error;
    bool for_each(pugi::xml_node& N) override {
      std::set<std::string_view> Names;
      for (pugi::xml_attribute A : N.attributes())
        if (!Names.insert(A.name()).second)
          Error = "attribute " + std::string(A.name()) + " twice in <" + N.name() + ">";
      // False ends the walk at the first tag that repeats a name.
      return Error.empty();
    }
  } Walker;
  Doc.traverse(Walker);
  Error = Walker.Error;
  return Error.empty();
}

} // namespace kx::test
