// libFuzzer target: request targets and cookie headers through the URL
// grammar, the connection-name check and the percent coding.
#include "base/HttpTypes.h"
#include "base/UrlCoding.h"
#include "server/UrlGrammar.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::string In(reinterpret_cast<const char*>(Data), Size);
  kx::TRequest Req;
  Req.SetUrl(In);
  std::string Name;
  // A valid path is "/" + name + "/", or "/" alone (the empty name).
  if (kx::CheckConnectionName(Req.PathPart, Name) && Req.PathPart != "/" &&
      Name.size() + 2 != Req.PathPart.size())
    std::abort();
  kx::TAddressFields F;
  std::string Command;
  kx::ParseQuery(F, Req.QueryFields, Command);
  if (F.Page < 1 && !Command.empty()) std::abort();
  std::string Start = kx::StartUrlFromQuery(Req.QueryFields);
  std::string Encoded = kx::PercentEncode(Start, "?=&");
  if (!Start.empty() && !kx::IsSafeStartUrl(Encoded)) std::abort();
  // Encoding without kept characters always decodes back to the input.
  if (kx::FormDecode(kx::PercentEncode(In)) != In) std::abort();
  kx::ParseCookieHeader(In);
  kx::SplitFormFields(In);
  kx::IsGuidText(In);
  return 0;
}
