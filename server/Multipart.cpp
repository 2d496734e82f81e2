/*
 * Reads a multipart/form-data body piece by piece, as a state machine over one buffer. Feed
 * appends to the buffer and Process runs through the states until the bytes at hand decide nothing
 * more. StartPart chooses from a part's headers whether its content goes to a file, to a field or
 * nowhere, and leaves that choice in flags which PartData and EndPart follow. Call Finish after
 * the last Feed: a body cut short raises nothing before that.
 */
#include "server/Multipart.h"

#include "base/CompilerQuirks.h"
#include "base/Utf8.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kx {

namespace {

// Splits "form-data; name="a"; filename="b.txt"" into its parameters.
TFieldList HeaderParams(std::string_view V) {
  TFieldList R;
  size_t I = 0;
  auto SkipBlanks = [&] {
    while (I < V.size() && (V[I] == ' ' || V[I] == '\t'))
      ++I;
  };
  // The first token (the disposition type) is not a parameter.
  while (I < V.size() && V[I] != ';')
    ++I;
  // At the top of each round V[I] is a ';', since every path through the body stops at one or at
  // the end of V.
  while (I < V.size()) {
    ++I; // ';'
    SkipBlanks();
    size_t NameStart = I;
    while (I < V.size() && V[I] != '=' && V[I] != ';')
      ++I;
    std::string Name = AsciiLowerCase(Trim(V.substr(NameStart, I - NameStart)));
    std::string Value;
    if (I < V.size() && V[I] == '=') {
      ++I;
      SkipBlanks();
      if (I < V.size() && V[I] == '"') {
        ++I;
        // `C:\dir\a.txt` keeps its backslashes, while `a\"b` becomes `a"b`. Without a closing
        // quote the value runs to the end of V.
        while (I < V.size() && V[I] != '"') {
          // Browsers send a file's name as it is, with the backslashes of a
          // Windows path; only a backslash before a quote or a backslash
          // (how other clients escape those two) is an escape.
          if (V[I] == '\\' && I + 1 < V.size() && (V[I + 1] == '"' || V[I + 1] == '\\')) ++I;
          Value += V[I++];
        }
        if (I < V.size()) ++I; // closing quote
        while (I < V.size() && V[I] != ';')
          ++I;
      } else {
        size_t Start = I;
        while (I < V.size() && V[I] != ';')
          ++I;
        Value = std::string(Trim(V.substr(Start, I - Start)));
      }
    }
    // A stray or trailing ';' yields an empty name and is dropped; a name without '=' is kept with
    // an empty value.
    if (!Name.empty()) R.emplace_back(std::move(Name), std::move(Value));
  }
  return R;
}

} // namespace

std::string MultipartBoundary(std::string_view ContentType) {
  size_t Semi = ContentType.find(';');
  if (!SameText(Trim(ContentType.substr(0, Semi)), "multipart/form-data")) return {};
  if (Semi == std::string_view::npos) return {};
  KX_GCC12_NO_FALSE_RESTRICT_BEGIN
  std::string Params = "x" + std::string(ContentType.substr(Semi));
  KX_GCC12_NO_FALSE_RESTRICT_END
  std::string B = FieldValue(HeaderParams(Params), "boundary");
  // RFC 2046: 1 to 70 characters.
  if (B.empty() || B.size() > 70) return {};
  return B;
}

TMultipartParser::TMultipartParser(std::string_view Boundary, std::string TempDir,
                                   TMultipartLimits Limits)
    : FDelimiter("\r\n--" + std::string(Boundary)), FTempDir(std::move(TempDir)), FLimits(Limits) {
  // With an empty boundary the delimiter would be just CR LF "--", and any content line starting
  // with two dashes would end its part.
  if (Boundary.empty()) throw EMultipartError("Multipart body: empty boundary");
  // The first boundary may open the body without a line break before it.
  FBuf = "\r\n";
}

void TMultipartParser::Feed(std::string_view Data) {
  if (FState == TState::Done) return; // the epilogue is ignored
  FBuf.append(Data);
  Process();
}

void TMultipartParser::Finish() {
  if (FState != TState::Done) throw EMultipartError("Multipart body: closing boundary missing");
}

void TMultipartParser::Process() {
  // For the boundary "AB" the delimiter has 6 bytes, so the last 5 in the buffer may be the start
  // of one and have to wait for the next piece.
  const size_t Keep = FDelimiter.size() - 1; // a delimiter may straddle two pieces
  // Each state either returns for want of bytes or consumes some and moves on, so one Feed can
  // pass through many parts.
  for (;;) {
    switch (FState) {
    case TState::Preamble: {
      size_t P = FBuf.find(FDelimiter);
      if (P == std::string::npos) {
        if (FBuf.size() > Keep) FBuf.erase(0, FBuf.size() - Keep);
        return;
      }
      FBuf.erase(0, P + FDelimiter.size());
      FState = TState::AfterBoundary;
      break;
    }
    case TState::AfterBoundary: {
      size_t I = 0;
      while (I < FBuf.size() && (FBuf[I] == ' ' || FBuf[I] == '\t'))
        ++I;
      // Two bytes are needed to tell the closing "--" from a line break. The cap on blanks keeps a
      // long run of them from filling the buffer.
      if (FBuf.size() - I < 2) {
        if (I > 256) throw EMultipartError("Multipart body: malformed boundary line");
        return;
      }
      if (FBuf.compare(I, 2, "--") == 0) {
        FState = TState::Done;
        FBuf.clear();
        return;
      }
      if (FBuf.compare(I, 2, "\r\n") != 0)
        throw EMultipartError("Multipart body: malformed boundary line");
      FBuf.erase(0, I + 2);
      FState = TState::Headers;
      break;
    }
    case TState::Headers: {
      size_t End;
      size_t Skip;
      if (FBuf.compare(0, 2, "\r\n") == 0) {
        End = 0; // a part without headers
        Skip = 2;
      } else {
        End = FBuf.find("\r\n\r\n");
        Skip = 4;
      }
      if (End == std::string::npos) {
        // Bounds what is buffered while the end of the headers has not come. The check after it
        // catches a block that arrived too long but whole in one piece.
        if (FBuf.size() > FLimits.MaxHeaderBytes)
          throw EMultipartError("Multipart body: part headers too long");
        return;
      }
      if (End > FLimits.MaxHeaderBytes)
        throw EMultipartError("Multipart body: part headers too long");
      // The view points into FBuf, so StartPart has to copy what it keeps before the erase moves
      // the bytes.
      StartPart(std::string_view(FBuf).substr(0, End));
      FBuf.erase(0, End + Skip);
      FState = TState::Data;
      break;
    }
    case TState::Data: {
      size_t P = FBuf.find(FDelimiter);
      if (P == std::string::npos) {
        if (FBuf.size() > Keep) {
          PartData(std::string_view(FBuf).substr(0, FBuf.size() - Keep));
          FBuf.erase(0, FBuf.size() - Keep);
        }
        return;
      }
      // The line break before the boundary belongs to the delimiter and so never reaches the
      // content. The erase comes last because PartData reads from FBuf.
      PartData(std::string_view(FBuf).substr(0, P));
      EndPart();
      FBuf.erase(0, P + FDelimiter.size());
      FState = TState::AfterBoundary;
      break;
    }
    case TState::Done:
      return;
    }
  }
}

void TMultipartParser::StartPart(std::string_view HeaderBlock) {
  // Skipped parts count too.
  if (++FParts > FLimits.MaxParts) throw EMultipartError("Multipart body: too many parts");
  std::string Disposition, ContentType, Description;
  // A line without a colon is passed over, and of a repeated header the last one wins.
  while (!HeaderBlock.empty()) {
    size_t E = HeaderBlock.find("\r\n");
    std::string_view Line = HeaderBlock.substr(0, E);
    HeaderBlock = E == std::string_view::npos ? std::string_view() : HeaderBlock.substr(E + 2);
    size_t Colon = Line.find(':');
    if (Colon == std::string_view::npos) continue;
    std::string_view Name = Trim(Line.substr(0, Colon));
    std::string_view Value = Trim(Line.substr(Colon + 1));
    if (SameText(Name, "Content-Disposition")) Disposition = std::string(Value);
    if (SameText(Name, "Content-Type")) ContentType = std::string(Value);
    if (SameText(Name, "Content-Description")) Description = std::string(Value);
  }
  TFieldList Params = HeaderParams(Disposition);
  FFieldName = FieldValue(Params, "name");
  FFieldValue.clear();
  std::string FileName = FieldValue(Params, "filename");
  // An empty file input is sent with filename="" and no content: neither a
  // file nor a field.
  const bool IsFile = HasField(Params, "filename");
  // A named file is dropped as well when there is no temporary directory; it must not turn into a
  // plain field.
  FSkipPart = IsFile && (FileName.empty() || FTempDir.empty());
  FInFile = IsFile && !FSkipPart;
  if (!FInFile) return;
  std::string Template = FTempDir + "/kxupload-XXXXXX";
  // mkstemp writes the chosen name over the X's in Template, which from here on is the file's real
  // path.
  FFd.Reset(::mkstemp(Template.data()));
  if (!FFd)
    throw EMultipartError("Multipart body: cannot create a temporary file in " + FTempDir + ": " +
                          std::strerror(errno));
  // Strip any directory part some browsers send with the name.
  size_t Slash = FileName.find_last_of("/\\");
  // `C:\dir\a.txt` becomes `a.txt`; a name ending in a separator becomes empty.
  if (Slash != std::string::npos) FileName.erase(0, Slash + 1);
  Files.push_back(std::make_unique<TUploadedFile>(FFieldName, FileName, ContentType, Template));
  Files.back()->Disposition =
      std::string(Trim(std::string_view(Disposition)
                           .substr(0, std::min(Disposition.find(';'), Disposition.size()))));
  Files.back()->Description = Description;
}

void TMultipartParser::PartData(std::string_view Data) {
  if (Data.empty() || FSkipPart) return;
  if (!FInFile) {
    // The count runs over all fields of the body and is not reset per part: with a limit of 8 MB,
    // two fields of 5 MB fail in the second. It is checked before the bytes are stored.
    FFieldBytes += Data.size();
    if (FFieldBytes > FLimits.MaxFieldBytes)
      throw EMultipartError("Multipart body: fields too long");
    FFieldValue.append(Data);
    return;
  }
  // write may take only part of the data, so the loop goes on with the rest. Size grows by what
  // was really written.
  while (!Data.empty()) {
    ssize_t N = ::write(FFd.Get(), Data.data(), Data.size());
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0)
      throw EMultipartError("Multipart body: writing " + Files.back()->TempPath() +
                            " failed: " + std::strerror(errno));
    Files.back()->Size += static_cast<uint64_t>(N);
    Data.remove_prefix(static_cast<size_t>(N));
  }
}

void TMultipartParser::EndPart() {
  if (FInFile) {
    // StartPart already put the file's entry into Files, so only the descriptor is left to let go.
    FFd.Reset();
    FInFile = false;
    return;
  }
  if (FSkipPart) {
    FSkipPart = false;
    return;
  }
  Fields.emplace_back(std::move(FFieldName), std::move(FFieldValue));
  // A moved-from string has unspecified content, so both are cleared explicitly.
  FFieldName.clear();
  FFieldValue.clear();
}

} // namespace kx
