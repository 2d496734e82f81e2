#include "render/PageTemplates.h"

#include "base/AppPaths.h"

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
  FillPlaceholders(Text, Values);
  return Text;
}

} // namespace kx
