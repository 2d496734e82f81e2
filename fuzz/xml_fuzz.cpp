// Feeds arbitrary bytes to the lenient XML reader and the attribute helpers:
// any input must end without a crash, a hang or a sanitizer report.
#include "base/SAXBaseReader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

class TFuzzReader : public kx::TSAXBaseReader {
protected:
  void DoStartElement(const std::string& Uri, const std::string& Local, const std::string& QName,
                      const kx::TXmlAttributes& Atts) override {
    FSink += Uri.size() + Local.size() + QName.size();
    for (const auto& A : Atts) {
      FSink += GetStr(Atts, A.LocalName).size();
      FSink += static_cast<size_t>(GetInt(Atts, A.LocalName));
      FSink += GetBool(Atts, A.QName) ? 1 : 0;
      FSink += AttrExists(Atts, A.Uri) ? 1 : 0;
    }
  }
  void DoEndElement(const std::string& Uri, const std::string& Local,
                    const std::string& QName) override {
    FSink += Uri.size() + Local.size() + QName.size();
  }
  void DoCharacters(std::string_view Text) override { FSink += Text.size(); }

private:
  size_t FSink = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TFuzzReader R;
  R.Parse(std::string_view(reinterpret_cast<const char*>(Data), Size));
  return 0;
}
