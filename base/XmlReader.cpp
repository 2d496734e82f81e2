#include "base/XmlReader.h"

#include <istream>
#include <iterator>
#include <unordered_map>

namespace kx {

namespace {

constexpr std::string_view XmlNamespaceUri = "http://www.w3.org/XML/1998/namespace";

bool IsBlank(char C) {
  return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

bool IsNameStart(char C) {
  auto U = static_cast<unsigned char>(C);
  return (U >= 'a' && U <= 'z') || (U >= 'A' && U <= 'Z') || U == '_' || U == ':' || U >= 0x80;
}

// Lenient: every printable byte that cannot end a name belongs to it.
bool IsNameChar(char C) {
  auto U = static_cast<unsigned char>(C);
  if (U <= 0x20) return false;
  return C != '/' && C != '>' && C != '=' && C != '<' && C != '"' && C != '\'';
}

void AppendCodePoint(std::string& Out, unsigned long Cp) {
  if (Cp < 0x80) {
    Out += static_cast<char>(Cp);
  } else if (Cp < 0x800) {
    Out += static_cast<char>(0xC0 | (Cp >> 6));
    Out += static_cast<char>(0x80 | (Cp & 0x3F));
  } else if (Cp < 0x10000) {
    Out += static_cast<char>(0xE0 | (Cp >> 12));
    Out += static_cast<char>(0x80 | ((Cp >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Cp & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (Cp >> 18));
    Out += static_cast<char>(0x80 | ((Cp >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((Cp >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Cp & 0x3F));
  }
}

// Decodes the body of a numeric character reference ("#65", "#x41"); false
// for anything that is not a valid Unicode scalar value.
bool DecodeCharRef(std::string_view Body, std::string& Out) {
  bool Hex = Body.size() > 1 && (Body[1] == 'x' || Body[1] == 'X');
  std::string_view Digits = Body.substr(Hex ? 2 : 1);
  if (Digits.empty() || Digits.size() > 8) return false;
  unsigned long Cp = 0;
  for (char C : Digits) {
    int D;
    if (C >= '0' && C <= '9')
      D = C - '0';
    else if (Hex && C >= 'a' && C <= 'f')
      D = C - 'a' + 10;
    else if (Hex && C >= 'A' && C <= 'F')
      D = C - 'A' + 10;
    else
      return false;
    Cp = Cp * (Hex ? 16 : 10) + static_cast<unsigned long>(D);
  }
  if (Cp == 0 || Cp > 0x10FFFF || (Cp >= 0xD800 && Cp <= 0xDFFF)) return false;
  AppendCodePoint(Out, Cp);
  return true;
}

// Text between elements: the predefined and numeric references are decoded;
// anything else after "&" stays as written.
std::string DecodeText(std::string_view S) {
  std::string Out;
  Out.reserve(S.size());
  size_t I = 0;
  while (I < S.size()) {
    if (S[I] != '&') {
      Out += S[I++];
      continue;
    }
    // References are short; looking no further keeps a run of "&" linear.
    size_t Semi = S.substr(0, I + 13).find(';', I + 1);
    if (Semi == std::string_view::npos) {
      Out += S[I++];
      continue;
    }
    std::string_view Body = S.substr(I + 1, Semi - I - 1);
    bool Done = true;
    if (Body == "lt")
      Out += '<';
    else if (Body == "gt")
      Out += '>';
    else if (Body == "amp")
      Out += '&';
    else if (Body == "quot")
      Out += '"';
    else if (Body == "apos")
      Out += '\'';
    else if (!Body.empty() && Body[0] == '#')
      Done = DecodeCharRef(Body, Out);
    else
      Done = false;
    if (!Done) {
      Out += S[I++];
      continue;
    }
    I = Semi + 1;
  }
  return Out;
}

enum class TEventKind { Start, End, Text };

struct TRawEvent {
  TEventKind Kind = TEventKind::Text;
  std::string QName;
  TXmlAttributes Atts; // QName and Value only; the rest is resolved later
  bool SelfClosing = false;
  std::string Text;
};

// Cuts the document into raw events. Every step moves forward by at least one
// byte, so any input ends.
class TXmlScanner {
public:
  explicit TXmlScanner(std::string_view Text) : FText(Text) {
    if (FText.substr(0, 3) == "\xEF\xBB\xBF") FPos = 3;
  }

  bool Next(TRawEvent& E) {
    while (FPos < FText.size()) {
      if (!IsMarkupAt(FPos)) {
        size_t Start = FPos++;
        while (FPos < FText.size() && !IsMarkupAt(FPos))
          ++FPos;
        E.Kind = TEventKind::Text;
        E.Text = DecodeText(FText.substr(Start, FPos - Start));
        return true;
      }
      if (Follows("<!--")) {
        SkipPast("-->", FPos + 4);
      } else if (Follows("<![CDATA[")) {
        size_t Start = FPos + 9;
        size_t End = FText.find("]]>", Start);
        if (End == std::string_view::npos) End = FText.size();
        FPos = End == FText.size() ? End : End + 3;
        if (End == Start) continue;
        E.Kind = TEventKind::Text;
        E.Text = std::string(FText.substr(Start, End - Start));
        return true;
      } else if (Follows("<!")) {
        SkipDeclaration();
      } else if (Follows("<?")) {
        SkipPast("?>", FPos + 2);
      } else if (Follows("</")) {
        if (ReadEndTag(E)) return true;
      } else if (ReadStartTag(E)) {
        return true;
      }
    }
    return false;
  }

private:
  std::string_view FText;
  size_t FPos = 0;

  bool Follows(std::string_view S) const { return FText.substr(FPos, S.size()) == S; }

  // "<" opens markup only before a name, "/", "!" or "?"; elsewhere it is text.
  bool IsMarkupAt(size_t I) const {
    if (FText[I] != '<' || I + 1 >= FText.size()) return false;
    char C = FText[I + 1];
    return C == '/' || C == '!' || C == '?' || IsNameStart(C);
  }

  void SkipPast(std::string_view Terminator, size_t From) {
    size_t P = FText.find(Terminator, From);
    FPos = P == std::string_view::npos ? FText.size() : P + Terminator.size();
  }

  // <!DOCTYPE ...> and friends: up to the ">" outside any internal subset.
  void SkipDeclaration() {
    int Depth = 0;
    size_t I = FPos + 2;
    for (; I < FText.size(); ++I) {
      char C = FText[I];
      if (C == '[')
        ++Depth;
      else if (C == ']' && Depth > 0)
        --Depth;
      else if (C == '>' && Depth == 0)
        break;
    }
    FPos = I < FText.size() ? I + 1 : FText.size();
  }

  std::string ReadName(size_t& I) const {
    size_t Start = I;
    while (I < FText.size() && IsNameChar(FText[I]))
      ++I;
    return std::string(FText.substr(Start, I - Start));
  }

  void SkipBlanks(size_t& I) const {
    while (I < FText.size() && IsBlank(FText[I]))
      ++I;
  }

  bool ReadEndTag(TRawEvent& E) {
    size_t I = FPos + 2;
    SkipBlanks(I);
    std::string Name = ReadName(I);
    size_t Close = FText.find('>', I);
    FPos = Close == std::string_view::npos ? FText.size() : Close + 1;
    if (Name.empty()) return false;
    E.Kind = TEventKind::End;
    E.QName = std::move(Name);
    return true;
  }

  // A start tag cut off by the end of the text is dropped: it cannot be told
  // apart from a truncated document.
  bool ReadStartTag(TRawEvent& E) {
    size_t I = FPos + 1;
    E.Kind = TEventKind::Start;
    E.QName = ReadName(I);
    E.Atts.clear();
    E.SelfClosing = false;
    for (;;) {
      SkipBlanks(I);
      if (I >= FText.size()) break;
      char C = FText[I];
      if (C == '>') {
        FPos = I + 1;
        return true;
      }
      if (C == '/') {
        if (I + 1 < FText.size() && FText[I + 1] == '>') {
          E.SelfClosing = true;
          FPos = I + 2;
          return true;
        }
        ++I;
        continue;
      }
      if (!IsNameStart(C)) {
        ++I; // a stray character between attributes
        continue;
      }
      TXmlAttribute A;
      A.QName = ReadName(I);
      SkipBlanks(I);
      if (I < FText.size() && FText[I] == '=') {
        ++I;
        SkipBlanks(I);
        if (I >= FText.size()) break;
        char Q = FText[I];
        if (Q == '"' || Q == '\'') {
          size_t Close = FText.find(Q, I + 1);
          if (Close == std::string_view::npos) break;
          A.Value = std::string(FText.substr(I + 1, Close - I - 1));
          I = Close + 1;
        } else {
          size_t Start = I;
          while (I < FText.size() && !IsBlank(FText[I]) && FText[I] != '>')
            ++I;
          A.Value = std::string(FText.substr(Start, I - Start));
        }
      }
      E.Atts.push_back(std::move(A));
    }
    FPos = FText.size();
    return false;
  }
};

// The elements that declared namespaces, innermost last. End tags are not
// matched, so a scope ends only at the end tag of its own element when that
// element is innermost; an unclosed element keeps its scope to the end.
struct TNsFrame {
  std::string QName;
  size_t DeclCount;
};

class TNamespaces {
public:
  std::string Lookup(std::string_view Prefix) const {
    if (Prefix == "xml") return std::string(XmlNamespaceUri);
    auto It = FScopes.find(std::string(Prefix));
    return It == FScopes.end() || It->second.empty() ? std::string() : It->second.back();
  }

  // Takes the namespace declarations out of Atts (they are not attributes of
  // the element: a reader asking for "name" must not find xmlns:name).
  void Enter(const std::string& QName, TXmlAttributes& Atts, bool SelfClosing) {
    size_t Count = 0;
    TXmlAttributes Kept;
    Kept.reserve(Atts.size());
    for (auto& A : Atts) {
      if (A.QName == "xmlns" || A.QName.starts_with("xmlns:")) {
        std::string Prefix = A.QName.size() > 5 ? A.QName.substr(6) : std::string();
        FScopes[Prefix].push_back(A.Value);
        FDeclared.push_back(std::move(Prefix));
        ++Count;
      } else {
        Kept.push_back(std::move(A));
      }
    }
    Atts = std::move(Kept);
    FPending = SelfClosing ? Count : 0;
    if (Count > 0 && !SelfClosing) FFrames.push_back({QName, Count});
  }

  // After the events of a self-closing tag: its declarations end with it.
  void LeaveSelfClosing() {
    Pop(FPending);
    FPending = 0;
  }

  void Leave(const std::string& QName) {
    if (FFrames.empty() || FFrames.back().QName != QName) return;
    Pop(FFrames.back().DeclCount);
    FFrames.pop_back();
  }

private:
  void Pop(size_t Count) {
    for (; Count > 0; --Count) {
      FScopes[FDeclared.back()].pop_back();
      FDeclared.pop_back();
    }
  }

  // Prefix -> its URIs, innermost last; FDeclared holds the prefixes in
  // declaration order so that a frame can undo its own declarations.
  std::unordered_map<std::string, std::vector<std::string>> FScopes;
  std::vector<std::string> FDeclared;
  std::vector<TNsFrame> FFrames;
  size_t FPending = 0;
};

std::string_view PrefixOf(std::string_view QName) {
  size_t Colon = QName.find(':');
  return Colon == std::string_view::npos ? std::string_view() : QName.substr(0, Colon);
}

std::string LocalOf(std::string_view QName) {
  size_t Colon = QName.find(':');
  return std::string(Colon == std::string_view::npos ? QName : QName.substr(Colon + 1));
}

} // namespace

void TXmlReader::Parse(std::string_view Text) {
  TXmlScanner Scanner(Text);
  TNamespaces Ns;
  TRawEvent E;
  while (Scanner.Next(E)) {
    switch (E.Kind) {
    case TEventKind::Text:
      DoCharacters(E.Text);
      break;
    case TEventKind::Start: {
      Ns.Enter(E.QName, E.Atts, E.SelfClosing);
      for (auto& A : E.Atts) {
        std::string_view Prefix = PrefixOf(A.QName);
        // Unprefixed attributes are in no namespace, whatever the default is.
        if (!Prefix.empty()) A.Uri = Ns.Lookup(Prefix);
        A.LocalName = LocalOf(A.QName);
      }
      std::string Uri = Ns.Lookup(PrefixOf(E.QName));
      std::string Local = LocalOf(E.QName);
      DoStartElement(Uri, Local, E.QName, E.Atts);
      if (E.SelfClosing) {
        DoEndElement(Uri, Local, E.QName);
        Ns.LeaveSelfClosing();
      }
      break;
    }
    case TEventKind::End:
      DoEndElement(Ns.Lookup(PrefixOf(E.QName)), LocalOf(E.QName), E.QName);
      Ns.Leave(E.QName);
      break;
    }
  }
}

void TXmlReader::Parse(std::istream& Stream) {
  std::string Text((std::istreambuf_iterator<char>(Stream)), std::istreambuf_iterator<char>());
  Parse(std::string_view(Text));
}

void TXmlReader::DoStartElement(const std::string&, const std::string&, const std::string&,
                                const TXmlAttributes&) {}
void TXmlReader::DoEndElement(const std::string&, const std::string&, const std::string&) {}
void TXmlReader::DoCharacters(std::string_view) {}

} // namespace kx
