// The script API as the compiler sees it: every class, type, constant and
// function scripts may use, declared with its run-time binding while the
// compiler handles the unit "SYSTEM". The groups are declared in a fixed
// order (a class comes before the classes and members that name it) and each
// identifier once: the compiler fails every compilation on an identifier
// declared twice. The classes module variables are declared with come first:
// TComponent, TControl, TWinControl, the component classes, TkxForm and
// TSession; their members come with the rest of the API.
#pragma once

namespace kx {

namespace pascal {
class Compiler;
}

void RegisterScriptDeclarations(pascal::Compiler& C);

} // namespace kx
