#include "render/PageTemplates.h"

#include "base/AppPaths.h"
#include "render/PageScriptMessages.h"

namespace kx {

void FillPlaceholders(std::string& Text, std::initializer_list<TPlaceholderValue> Values) {
  for (auto& [Key, Value] : Values) {
    size_t P = Text.find(Key);
    if (P == std::string::npos) continue;
    Text.replace(P, Key.size(), Value);
  }
}

std::string FillTemplate(std::string_view Name, std::initializer_list<TPlaceholderValue> Values) {
  std::string Text = LoadTextFile(GetHtmlPath() + std::string(Name));
  // The scripts' texts go in before any value: nothing a user typed can
  // stand in for the placeholder.
  if (Text.find("[messages]") != std::string::npos)
    FillPlaceholders(Text, {{"[messages]", PageScriptMessages()}});
  FillPlaceholders(Text, Values);
  return Text;
}

} // namespace kx
