// TTemplate: a text whose tags ({+name+} by default) are replaced by the
// values the script set by name, else by its OnReplaceTag handler, else by
// nothing. A replacement is not scanned again; an unclosed tag stays text;
// an empty start or end delimiter means the text has no tags.
#pragma once

#include "base/SharedLists.h"
#include "pascal/ScriptEvent.h"

#include <string>

namespace kx {

class TTemplate : public HostObject {
public:
  // Token texts keep at most this many bytes.
  static constexpr size_t MaxDelimiter = 5;

  TTemplate();
  std::string StartDelimiter = "{+", EndDelimiter = "+}";
  std::string ParamStartDelimiter, ParamEndDelimiter, ParamValueSeparator;
  std::string FileName, Template;
  bool AllowTagParams = true;
  pascal::ScriptEvent OnReplaceTag;

  static std::string CutDelimiter(std::string_view S) {
    return std::string(S.substr(0, MaxDelimiter));
  }

  // Tag values by name (UTF-8 case-insensitive), in the order first set.
  Variant Tag(std::string_view Name) const; // Null when not set
  void SetTag(std::string_view Name, const Variant& V);
  int TagCount() const { return FTags.Count(); }
  Variant TagByIndex(int Index) const { return FTags.GetVars(Index).Value; }
  void SetTagByIndex(int Index, const Variant& V) { FTags.GetVars(Index).Value = V; }
  void ClearTags() { FTags.Clear(); }

  bool HasContent() const { return !FileName.empty() || !Template.empty(); }
  // The text of FileName (read whole) when set, else Template, with the tags replaced.
  std::string GetContent();
  std::string_view ImplClassName() const override { return "TTemplate"; }

private:
  std::string Replace(const std::string& Tag);
  TVarList FTags;
};

} // namespace kx
