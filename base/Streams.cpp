/*
 * Moves bytes between buffers, memory and files behind one stream interface. The TStream helpers
 * use only the virtual Read, Write, Seek and Size, so they serve memory and file streams alike. A
 * memory stream keeps its bytes in FData and its cursor in FPos, while a file stream leaves both
 * to the kernel behind FHandle. Read and Write report a short count, and ReadBuffer and
 * WriteBuffer turn it into an exception.
 */
#include "base/Streams.h"

#include "base/Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  if (Count > 0 && Read(Buffer, Count) != Count) throw EStreamError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  if (Count > 0 && Write(Buffer, Count) != Count) throw EStreamError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
  // A negative Count also means the whole source. This moves Source back to its start, so its
  // earlier position is lost.
  if (Count <= 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  char Buf[65536];
  int64_t Done = 0;
  // Goes in chunks of at most 64 KiB: 150000 bytes move as 65536, 65536 and 18928. A source that
  // ends early raises, with the earlier chunks already written.
  while (Done < Count) {
    int64_t N = std::min<int64_t>(Count - Done, int64_t(sizeof Buf));
    Source.ReadBuffer(Buf, N);
    WriteBuffer(Buf, N);
    Done += N;
  }
  return Done;
}

std::string TStream::ReadRest() {
  std::string R;
  char Buf[65536];
  for (;;) {
    int64_t N = Read(Buf, int64_t(sizeof Buf));
    if (N <= 0) break;
    R.append(Buf, size_t(N));
  }
  return R;
}

bool SkipUtf8Bom(TStream& S) {
  unsigned char B[3];
  int64_t At = S.Position();
  // A stream with fewer than three bytes left fails the N == 3 test and is put back where it was.
  int64_t N = S.Read(B, 3);
  if (N == 3 && B[0] == 0xEF && B[1] == 0xBB && B[2] == 0xBF) return true;
  S.SetPosition(At);
  return false;
}

// --- memory streams ------------------------------------------------------------

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
  // Seek may leave FPos beyond the end; reading there gives 0 bytes.
  if (Count <= 0 || FPos >= Size()) return 0;
  int64_t N = std::min(Count, Size() - FPos);
  std::memcpy(Buffer, FData.data() + FPos, size_t(N));
  FPos += N;
  return N;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  // Writing past the end fills the gap with NUL bytes: with size 3 and FPos 5, two bytes make the
  // size 7, and bytes 3 and 4 are NUL.
  if (FPos + Count > Size()) FData.resize(size_t(FPos + Count), '\0');
  std::memcpy(FData.data() + FPos, Buffer, size_t(Count));
  FPos += Count;
  return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, uint16_t Origin) {
  int64_t Base = Origin == soFromCurrent ? FPos : Origin == soFromEnd ? Size() : 0;
  if (Base + Offset < 0) throw EStreamError("Seek before the start of the stream");
  FPos = Base + Offset;
  return FPos;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) throw EStreamError("Invalid stream size");
  FData.resize(size_t(NewSize), '\0');
  FPos = std::min(FPos, NewSize);
}

void TMemoryStream::Clear() {
  FData.clear();
  FPos = 0;
}

void TMemoryStream::LoadFromStream(TStream& Stream) {
  if (&Stream == this) return;
  Stream.SetPosition(0);
  FData = Stream.ReadRest();
  FPos = 0;
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  // The shared lock lets several loaders read at once, but fails while another stream holds an
  // exclusive one.
  TFileStream F(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(F);
}

void TMemoryStream::SaveToStream(TStream& Stream) {
  if (&Stream == this) return;
  Stream.WriteBuffer(FData.data(), Size());
}

void TMemoryStream::SaveToFile(const std::string& FileName) {
  TFileStream F(FileName, fmCreate);
  SaveToStream(F);
}

// --- file streams --------------------------------------------------------------

TFileStream::TFileStream(const std::string& FileName, uint16_t Mode) : FFileName(FileName) {
  // fmCreate covers several bits, so the whole mask is compared; fmOpenRead | fmShareDenyWrite is
  // 0x20 and has none of them.
  const bool Create = (Mode & fmCreate) == fmCreate;
  int Flags = O_CLOEXEC;
  uint16_t Share = Mode & 0xF0;
  if (Create) {
    Flags |= O_RDWR | O_CREAT;
    Share = 0;
  } else {
    switch (Mode & 3) {
    case fmOpenWrite:
      Flags |= O_WRONLY;
      break;
    case fmOpenReadWrite:
      Flags |= O_RDWR;
      break;
    default:
      Flags |= O_RDONLY;
      break;
    }
  }
  FHandle = ::open(FileName.c_str(), Flags, 0644);
  if (FHandle < 0)
    throw EFOpenError(std::string(Create ? "Unable to create file \"" : "Unable to open file \"") +
                      FileName + "\": " + std::strerror(errno));
  int Lock = 0;
  if (Share == fmShareExclusive || Share == fmShareDenyRead)
    Lock = LOCK_EX;
  else if (Share == fmShareDenyWrite)
    Lock = LOCK_SH;
  // LOCK_NB fails at once instead of waiting for the other holder. The handle is closed by hand
  // because a constructor that throws never reaches its destructor.
  if (Lock && ::flock(FHandle, Lock | LOCK_NB) != 0) {
    ::close(FHandle);
    FHandle = -1;
    throw EFOpenError("Unable to open file \"" + FileName + "\": the file is in use");
  }
  // Emptied only once the lock is held: a create must not truncate a file
  // another stream holds exclusively.
  if (Create && ::ftruncate(FHandle, 0) != 0) {
    ::close(FHandle);
    FHandle = -1;
    throw EFOpenError("Unable to create file \"" + FileName + "\": " + std::strerror(errno));
  }
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

// Setting FHandle to -1 keeps the destructor from closing a descriptor number that may have been
// reused since.
void TFileStream::Detached() {
  if (FHandle >= 0) ::close(FHandle);
  FHandle = -1;
}

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
  int64_t Done = 0;
  // One read call may return less than asked, so it repeats until Count bytes, the end of the file
  // or an error. An error shows only as a short count.
  while (Done < Count) {
    ssize_t N = ::read(FHandle, static_cast<char*>(Buffer) + Done, size_t(Count - Done));
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    Done += N;
  }
  return Done;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
  int64_t Done = 0;
  while (Done < Count) {
    ssize_t N = ::write(FHandle, static_cast<const char*>(Buffer) + Done, size_t(Count - Done));
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    Done += N;
  }
  return Done;
}

int64_t TFileStream::Seek(int64_t Offset, uint16_t Origin) {
  int W = Origin == soFromCurrent ? SEEK_CUR : Origin == soFromEnd ? SEEK_END : SEEK_SET;
  off_t P = ::lseek(FHandle, off_t(Offset), W);
  if (P < 0) throw EStreamError("Seek error in \"" + FFileName + "\"");
  return int64_t(P);
}

int64_t TFileStream::Size() const {
  struct stat St {};
  if (::fstat(FHandle, &St) != 0) return 0;
  return int64_t(St.st_size);
}

void TFileStream::SetSize(int64_t NewSize) {
  if (NewSize < 0 || ::ftruncate(FHandle, off_t(NewSize)) != 0)
    throw EStreamError("Unable to set the size of \"" + FFileName + "\"");
}

} // namespace kx
