// Small OpenDocument templates the tests print through: a package of its
// mimetype, its content and an empty manifest, written by libzip.
#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kxtest {

// Writes the package at Path (its folder made first) whose content.xml is
// Content; fails the test when libzip cannot.
inline void WriteOdfPackage(const std::string& Path, const std::string& MimeType,
                            const std::string& Content) {
  const std::string Manifest =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest:manifest "
      "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\"/>";
  // libzip reads the buffers when the archive is closed.
  const std::vector<std::pair<std::string, std::string>> Parts = {
      {"mimetype", MimeType}, {"content.xml", Content}, {"META-INF/manifest.xml", Manifest}};
  std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
  int Err = 0;
  zip_t* Z = zip_open(Path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &Err);
  ASSERT_TRUE(Z) << Path;
  for (const auto& [Name, Data] : Parts) {
    zip_source_t* S = zip_source_buffer(Z, Data.data(), Data.size(), 0);
    ASSERT_GE(zip_file_add(Z, Name.c_str(), S, ZIP_FL_OVERWRITE), 0);
  }
  ASSERT_EQ(zip_close(Z), 0);
}

} // namespace kxtest
