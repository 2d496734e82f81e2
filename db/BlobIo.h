// Reading and writing Firebird blobs segment by segment, as streams: a reader
// hands out the bytes in pieces, a writer takes them in pieces. Internal to
// db/: the layer above sees blob values as byte strings and field streams.
#pragma once

#include <ibase.h>

#include <cstddef>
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
  std::string ReadAll();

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
