/*
 * Fills a TKXMain from its stored texts: the action list is taken over as raw characters without
 * parsing, while the settings XML runs through a SAX reader that writes straight into the object
 * it was given.
 */
#include "model/DesignSettings.h"

#include "base/SAXBaseReader.h"

#include <istream>
#include <iterator>

namespace kx {

namespace {

class TSettingsReader : public TSAXBaseReader {
public:
  explicit TSettingsReader(TKXMain& Main) : FMain(Main) {}

protected:
  void DoStartElement(const std::string&, const std::string& LocalName, const std::string&,
                      const TXmlAttributes& Atts) override {
    if (LocalName != "designer") return;
    int32_t Ppi = GetInt(Atts, "designtimeppi");
    // A value of 144 is kept, while 0 or -5 becomes 96.
    FMain.DesignTimePPI = Ppi > 0 ? Ppi : TKXMain::DefaultDesignTimePPI;
  }

private:
  TKXMain& FMain;
};

} // namespace

void TKXMain::LoadActions(std::istream* Stream) {
  if (!Stream) return;
  Actions.assign(std::istreambuf_iterator<char>(*Stream), std::istreambuf_iterator<char>());
}

void TKXMain::LoadSettings(std::istream* Stream) {
  if (!Stream) return;
  TSettingsReader(*this).Parse(*Stream);
}

void TKXMain::LoadSettings(std::string_view Xml) {
  TSettingsReader(*this).Parse(Xml);
}

} // namespace kx
