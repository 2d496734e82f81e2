// Byte streams: the memory, file and string streams scripts read and write,
// and the stream argument of string lists, JSON and XML readers, CSV tables
// and INI binary values. Positions and sizes are 64-bit; reading past the end
// moves fewer bytes; ReadBuffer and WriteBuffer raise when fewer move.
#pragma once

#include "base/HostObject.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

// Seek origins.
enum : uint16_t { soFromBeginning = 0, soFromCurrent = 1, soFromEnd = 2 };
// File stream modes: the access in the low two bits, the sharing in bits 4-6;
// fmCreate creates or empties the file and opens it for reading and writing.
enum : uint16_t {
  fmCreate = 0xFF00,
  fmOpenRead = 0,
  fmOpenWrite = 1,
  fmOpenReadWrite = 2,
  fmShareCompat = 0,
  fmShareExclusive = 16,
  fmShareDenyWrite = 32,
  fmShareDenyRead = 48,
  fmShareDenyNone = 64,
};

class TStream : public HostObject {
public:
  // Bytes moved: fewer than Count at the end of the stream.
  virtual int64_t Read(void* Buffer, int64_t Count) = 0;
  virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
  // The new position; a position before the start raises EStreamError.
  virtual int64_t Seek(int64_t Offset, uint16_t Origin) = 0;
  virtual int64_t Size() const = 0;
  virtual void SetSize(int64_t NewSize) = 0;
  int64_t Position() { return Seek(0, soFromCurrent); }
  void SetPosition(int64_t P) { Seek(P, soFromBeginning); }

  // EReadError / EWriteError (EStreamError) when fewer than Count bytes move.
  void ReadBuffer(void* Buffer, int64_t Count);
  void WriteBuffer(const void* Buffer, int64_t Count);
  // Count bytes from Source's position; Count 0 copies Source whole from its
  // start. Returns the bytes copied.
  int64_t CopyFrom(TStream& Source, int64_t Count);
  // The rest of the stream from its position.
  std::string ReadRest();
  void WriteText(std::string_view S) { WriteBuffer(S.data(), int64_t(S.size())); }
  std::string_view ImplClassName() const override { return "TStream"; }
};

class TMemoryStream : public TStream {
public:
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, uint16_t Origin) override;
  int64_t Size() const override { return int64_t(FData.size()); }
  void SetSize(int64_t NewSize) override; // the position stays, clamped to the size
  void Clear();
  // Replace the content with the whole of Stream (from its start) or a file.
  void LoadFromStream(TStream& Stream);
  void LoadFromFile(const std::string& FileName);
  // Write the whole content to Stream at its position, or into a new file.
  void SaveToStream(TStream& Stream);
  void SaveToFile(const std::string& FileName);
  const std::string& Data() const { return FData; }
  std::string_view ImplClassName() const override { return "TMemoryStream"; }

protected:
  std::string FData;
  int64_t FPos = 0;
};

class TStringStream : public TMemoryStream {
public:
  explicit TStringStream(std::string_view S = {}) { FData = std::string(S); }
  const std::string& DataString() const { return FData; }
  std::string_view ImplClassName() const override { return "TStringStream"; }
};

// A file opened with a mode of the constants above. The sharing bits are
// advisory locks, as on every Linux program that honours them: exclusive
// and deny-read take an exclusive lock, deny-write a shared one, so a second
// open that would break them fails. Errors raise EFOpenError naming the file.
class TFileStream : public TStream {
public:
  TFileStream(const std::string& FileName, uint16_t Mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, uint16_t Origin) override;
  int64_t Size() const override;
  void SetSize(int64_t NewSize) override;
  int Handle() const { return FHandle; }
  void Detached() override; // closes the file (and its lock) at once
  const std::string& FileName() const { return FFileName; }
  std::string_view ImplClassName() const override { return "TFileStream"; }

private:
  std::string FFileName;
  int FHandle = -1;
};

// Skips a UTF-8 byte-order mark at the stream's position; true when one was
// there (the position is unchanged otherwise).
bool SkipUtf8Bom(TStream& S);

} // namespace kx
