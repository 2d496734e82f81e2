// The plain file requests answered without a session: /img/, /html/,
// /cache/, /favicon.ico and the ACME challenge files.
#pragma once

#include "base/HttpTypes.h"

#include <string>
#include <string_view>

namespace kx {

// The URL (query included) is one of the static paths.
bool IsStaticUrl(std::string_view Url);

// Answers Req when its URL is one of the static paths and returns true (the
// reply is then complete); false for every other URL. The files lie under
// AppDir, those of /cache/ under CacheDir; both end in "/".
bool ServeStaticRequest(const TRequest& Req, TResponse& Res, const std::string& AppDir,
                        const std::string& CacheDir);

// The validator of a file: its modification time in whole seconds since
// 1970 as decimal text, "-1" when it cannot be read.
std::string FileValidator(const std::string& FileName);

} // namespace kx
