/*
 * Streams blob bytes through the Firebird client API, one segment or part of one per call. The
 * reader opens a blob by its id and the writer creates a new one; both keep the connection by
 * reference and use it again in their destructors, so it must outlive them. A failing call hands
 * its status to the TTimedCall around it, except in the destructors, which drop it. Close hands
 * out the written blob's id and leaves the destructor nothing to cancel.
 */
#include "db/BlobIo.h"

#include "db/Connection.h"
#include "db/FbClient.h"
#include "db/FbError.h"
#include "db/StatementTimer.h"
#include "db/Transaction.h"

#include <algorithm>

namespace kx {

static constexpr size_t SegmentSize = 32768;

TFbBlobReader::TFbBlobReader(TFbConnection& Conn, TFbTransaction& Trans, ISC_QUAD Id)
    : FConn(Conn) {
  ISC_STATUS_ARRAY Status;
  TTimedCall Timed(Conn, TCallKind::Other);
  if (Conn.Client().isc_open_blob2(Status, Conn.Handle(), Trans.Handle(), &FHandle, &Id, 0,
                                   nullptr))
    Timed.Fail(Status, "Open blob: ");
}

TFbBlobReader::~TFbBlobReader() {
  if (!FHandle) return;
  ISC_STATUS_ARRAY Status;
  TTimedCall Timed(FConn, TCallKind::Other);
  FConn.Client().isc_close_blob(Status, &FHandle);
}

size_t TFbBlobReader::Read(char* Buf, size_t Size) {
  size_t Done = 0;
  while (!FEof && Done < Size) {
    // The client takes the length as an unsigned short, so a larger request is split: 100000 bytes
    // need at least two calls.
    unsigned short Want = (unsigned short)std::min<size_t>(Size - Done, 65535);
    unsigned short Got = 0;
    ISC_STATUS_ARRAY Status;
    TTimedCall Timed(FConn, TCallKind::Other);
    ISC_STATUS Rc = FConn.Client().isc_get_segment(Status, &FHandle, &Got, Want, Buf + Done);
    // isc_segment: this call filled the buffer with part of a longer segment.
    if (Rc == isc_segstr_eof) {
      // Remembered across calls, so a later Read returns 0 without asking the server again.
      FEof = true;
    } else if (Rc && Rc != isc_segment) {
      Timed.Fail(Status, "Read blob: ");
    }
    // Got may be below Want where a segment ends, so the loop goes on filling Buf from the next
    // segment.
    Done += Got;
  }
  return Done;
}

int64_t TFbBlobReader::Length() {
  static const char Items[] = {isc_info_blob_total_length, isc_info_end};
  char Buf[32];
  ISC_STATUS_ARRAY Status;
  const TFbClient& Api = FConn.Client();
  TTimedCall Timed(FConn, TCallKind::Other);
  if (Api.isc_blob_info(Status, &FHandle, short(sizeof Items), Items, short(sizeof Buf), Buf))
    Timed.Fail(Status, "Blob info: ");
  if (Buf[0] != isc_info_blob_total_length) return -1;
  // The answer is the item byte, a two-byte length, then the value, hence offsets 1 and 3.
  // isc_vax_integer yields 32 bits, so a value over 4 bytes is refused.
  const short Len = short(Api.isc_vax_integer(Buf + 1, 2));
  if (Len <= 0 || Len > 4) return -1;
  return int64_t(Api.isc_vax_integer(Buf + 3, Len));
}

std::string TFbBlobReader::ReadAll(bool KnownLength) {
  std::string R;
  if (KnownLength) {
    const int64_t N = Length();
    if (N >= 0) {
      R.resize(size_t(N));
      size_t Done = 0;
      while (Done < R.size()) {
        const size_t Got = Read(R.data() + Done, R.size() - Done);
        if (Got == 0) break; // shorter than its info said
        Done += Got;
      }
      R.resize(Done);
      return R;
    }
  }
  char Buf[SegmentSize];
  while (size_t N = Read(Buf, sizeof Buf))
    R.append(Buf, N);
  return R;
}

TFbBlobWriter::TFbBlobWriter(TFbConnection& Conn, TFbTransaction& Trans) : FConn(Conn) {
  ISC_STATUS_ARRAY Status;
  TTimedCall Timed(Conn, TCallKind::Other);
  if (Conn.Client().isc_create_blob2(Status, Conn.Handle(), Trans.Handle(), &FHandle, &FId, 0,
                                     nullptr))
    Timed.Fail(Status, "Create blob: ");
}

TFbBlobWriter::~TFbBlobWriter() {
  if (!FHandle) return;
  ISC_STATUS_ARRAY Status;
  TTimedCall Timed(FConn, TCallKind::Other);
  FConn.Client().isc_cancel_blob(Status, &FHandle);
}

void TFbBlobWriter::Write(std::string_view Data) {
  while (!Data.empty()) {
    // 70000 bytes go out as 32768, 32768 and 4464; empty Data makes no call.
    size_t N = std::min(Data.size(), SegmentSize);
    ISC_STATUS_ARRAY Status;
    TTimedCall Timed(FConn, TCallKind::Other);
    if (FConn.Client().isc_put_segment(Status, &FHandle, (unsigned short)N, Data.data()))
      Timed.Fail(Status, "Write blob: ");
    Data.remove_prefix(N);
  }
}

ISC_QUAD TFbBlobWriter::Close() {
  ISC_STATUS_ARRAY Status;
  TTimedCall Timed(FConn, TCallKind::Other);
  if (FConn.Client().isc_close_blob(Status, &FHandle)) Timed.Fail(Status, "Close blob: ");
  // A zero handle keeps the destructor from cancelling the finished blob.
  FHandle = 0;
  return FId;
}

} // namespace kx
