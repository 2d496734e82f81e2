#include "script/WebTemplates.h"

#include "base/FileText.h"
#include "base/Utf8.h"
#include "script/ScriptStringList.h"

namespace kx {

TTemplate::TTemplate() = default;

Variant TTemplate::Tag(std::string_view Name) const {
  TVrData* D = FTags.FindVar(Name);
  return D ? D->Value : Variant::Null();
}

void TTemplate::SetTag(std::string_view Name, const Variant& V) {
  if (TVrData* D = FTags.FindVar(Name))
    D->Value = V;
  else
    FTags.AddVar(Name, V);
}

std::string TTemplate::Replace(const std::string& TagText) {
  std::string Name = TagText;
  TScriptStringList Params;
  const bool WithParams = AllowTagParams && !ParamStartDelimiter.empty() &&
                          !ParamEndDelimiter.empty() && !ParamValueSeparator.empty();
  if (WithParams) {
    size_t P = TagText.find(ParamStartDelimiter);
    Name = TagText.substr(0, P);
    while (P != std::string::npos) {
      size_t B = P + ParamStartDelimiter.size();
      size_t E = TagText.find(ParamEndDelimiter, B);
      if (E == std::string::npos) break;
      std::string Param = TagText.substr(B, E - B);
      size_t S = Param.find(ParamValueSeparator);
      if (S == std::string::npos)
        Params.Add(Trim(Param));
      else
        Params.Add(std::string(Trim(Param.substr(0, S))) + "=" +
                   std::string(Trim(Param.substr(S + ParamValueSeparator.size()))));
      P = TagText.find(ParamStartDelimiter, E + ParamEndDelimiter.size());
    }
  }
  Name = std::string(Trim(Name));
  if (TVrData* D = FTags.FindVar(Name)) return D->Value.IsEmptyOrNull() ? "" : D->Value.AsString();
  if (!OnReplaceTag.Assigned()) return "";
  std::vector<pascal::EventArg> Args{
      pascal::EventArg(static_cast<HostObject*>(this)), pascal::EventArg(Name),
      pascal::EventArg(static_cast<HostObject*>(&Params)), pascal::EventArg(std::string())};
  OnReplaceTag.Invoke(Args);
  return Args[3].V.AsString();
}

std::string TTemplate::GetContent() {
  std::string Text = !FileName.empty() ? ReadFileText(FileName) : Template;
  // One scan uses the delimiters it started with: OnReplaceTag may change
  // them, and two empty ones would never move the scan on.
  const std::string Start = StartDelimiter, End = EndDelimiter;
  if (Start.empty() || End.empty()) return Text;
  std::string Out;
  size_t P = 0;
  for (;;) {
    size_t S = Text.find(Start, P);
    if (S == std::string::npos) break;
    size_t B = S + Start.size();
    size_t E = Text.find(End, B);
    if (E == std::string::npos) break; // an unclosed tag stays text
    Out.append(Text, P, S - P);
    Out += Replace(Text.substr(B, E - B));
    P = E + End.size();
  }
  Out.append(Text, P, std::string::npos);
  return Out;
}

} // namespace kx
