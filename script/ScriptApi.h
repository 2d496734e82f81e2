// The general groups of the script API: the classes every module may use
// whatever its kind (object roots, string lists, streams, graphics objects,
// INI files, text templates, XML, JSON and CSV tables). Each function
// declares its group's types, constants and classes to the compiler with
// their bindings; RegisterScriptDeclarations calls them in the order the
// compiler needs (a type before its use).
#pragma once

namespace kx {

namespace pascal {
class Compiler;
}

// (1) TPersistent, TComponent, TCollection, TCollectionItem, TPoint, TRect.
void DeclareBaseClassesApi(pascal::Compiler& C);
// (2) stream constants and common types, TStream, TStrings, TStringList,
// TStringListUtf8, TFileStream, TMemoryStream, TStringStream.
void DeclareStringsAndStreamsApi(pascal::Compiler& C);
// (3) colours, font, brush and pen types, TFont, TBrush, TPen.
void DeclareGraphicsApi(pascal::Compiler& C);
// (8) TIniFile.
void DeclareIniFileApi(pascal::Compiler& C);
// (12) THttpHeader, the request with its files, the response with its
// cookies; and the session's request handler (after TSession).
void DeclareHttpApi(pascal::Compiler& C);
void DeclareSessionHttpApi(pascal::Compiler& C);
// The HTTP client: its event types, TProxyData and THttpClient.
void DeclareHttpClientApi(pascal::Compiler& C);
// (13) TTemplate.
void DeclareTemplateApi(pascal::Compiler& C);
// (14) the XML document model.
void DeclareXmlApi(pascal::Compiler& C);
// (15) JSON.
void DeclareJsonApi(pascal::Compiler& C);
// (16) TCsvData.
void DeclareCsvApi(pascal::Compiler& C);
// The global functions that read and write XML and JSON, with
// JSONStringToString and StringToJSONString (declared once here).
void DeclareXmlFunctions(pascal::Compiler& C);
void DeclareJsonFunctions(pascal::Compiler& C);
// (5) the thirteen date functions, declared right after the controls.
void DeclareDateFunctions(pascal::Compiler& C);
// The file attribute constants, LineEnding and the types of the global
// functions, then the global functions themselves (declared last).
void DeclareGlobalConstants(pascal::Compiler& C);
void DeclareGlobalFunctions(pascal::Compiler& C);
// DCount, DSum, DAvg, DMax, DMin and DMerge (part of the global functions).
void DeclareAggregateFunctions(pascal::Compiler& C);

} // namespace kx
