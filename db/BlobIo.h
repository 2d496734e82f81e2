// Reading and writing Firebird blobs segment by segment, as streams: a reader
// hands out the bytes in pieces, a writer takes them in pieces. Internal to
// db/: the layer above sees blob values as byte strings and field streams.
#pragma once

#include <ibase.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

class TFbConnection;
class TFbTransaction;

class TFbBlobReader {
public:
  TFbBlobReader(TFbConnection& Conn, TFbTransaction& Trans, ISC_QUAD Id);
  ~TFbBlobReader();
  TFbBlobReader(const TFbBlobReader&) = delete;
  TFbBlobReader& operator=(const TFbBlobReader&) = delete;
  // Up to Size bytes into Buf; 0 at the end.
  size_t Read(char* Buf, size_t Size);
  // The whole blob. With KnownLength, its length is asked once from the
  // blob's info and the read stops at it, without the last call that would
  // only answer the end (which the embedded engine answers by throwing and
  // catching inside the client library). Through a Firebird server the info
  // is a round trip of its own while the end comes with the last segments,
  // so there the read goes on until the end is answered.
  std::string ReadAll(bool KnownLength = false);
  // The blob's length in bytes from its info; -1 when the info has none.
  int64_t Length();

private:
  TFbConnection& FConn;
  isc_blob_handle FHandle = 0;
  bool FEof = false;
};

class TFbBlobWriter {
public:
  TFbBlobWriter(TFbConnection& Conn, TFbTransaction& Trans);
  ~TFbBlobWriter(); // cancels a blob that was not closed
  TFbBlobWriter(const TFbBlobWriter&) = delete;
  TFbBlobWriter& operator=(const TFbBlobWriter&) = delete;
  void Write(std::string_view Data); // in segments of at most 32 KiB
  ISC_QUAD Close();                  // the id to bind as the parameter value

private:
  TFbConnection& FConn;
  isc_blob_handle FHandle = 0;
  ISC_QUAD FId{};
};

} // namespace kx
