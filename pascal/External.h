// Calls from scripts into shared libraries: "function F(A: Integer): Integer;
// external 'f@libfoo.so';". Off unless the compiler allows it, since a script
// could call anything in the process with it. Internal to the engine.
#pragma once

#include "pascal/Types.h"

#include <string>

namespace kx::pascal {

// The host binding of an external routine; the library is loaded at the first
// call. Returns an empty function and sets Error for a signature it cannot call
// or a bad "function@library" text.
HostFn BindExternal(const Signature& Sig, const std::string& Spec, const std::string& Name,
                    std::string& Error);

// errno after the last library call of this thread (DllGetLastError).
int LastExternalError();

} // namespace kx::pascal
