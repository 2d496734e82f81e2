// The Firebird client library, loaded at run time. Start-up picks the library
// file (the 2.5, 3 or 5 client, all with the same legacy ISC API); nothing links
// libfbclient at build time, so every entry point is resolved by name here and
// a missing one fails the load instead of being called through a null pointer.
// This header is internal to db/: the layer above never sees the ISC API.
#pragma once

#include <ibase.h>

#include <memory>
#include <string>

namespace kx {

// Every ISC function the layer calls; one line each, resolved by these names.
#define KX_FB_ENTRY_POINTS(X)                                                                      \
  X(isc_attach_database)                                                                           \
  X(isc_detach_database)                                                                           \
  X(isc_drop_database)                                                                             \
  X(isc_database_info)                                                                             \
  X(isc_start_multiple)                                                                            \
  X(isc_commit_transaction)                                                                        \
  X(isc_commit_retaining)                                                                          \
  X(isc_rollback_transaction)                                                                      \
  X(isc_dsql_allocate_statement)                                                                   \
  X(isc_dsql_free_statement)                                                                       \
  X(isc_dsql_prepare)                                                                              \
  X(isc_dsql_describe)                                                                             \
  X(isc_dsql_describe_bind)                                                                        \
  X(isc_dsql_execute)                                                                              \
  X(isc_dsql_execute2)                                                                             \
  X(isc_dsql_fetch)                                                                                \
  X(isc_dsql_execute_immediate)                                                                    \
  X(isc_dsql_sql_info)                                                                             \
  X(isc_create_blob2)                                                                              \
  X(isc_open_blob2)                                                                                \
  X(isc_get_segment)                                                                               \
  X(isc_put_segment)                                                                               \
  X(isc_close_blob)                                                                                \
  X(isc_cancel_blob)                                                                               \
  X(isc_blob_info)                                                                                 \
  X(isc_vax_integer)                                                                               \
  X(isc_sqlcode)                                                                                   \
  X(fb_cancel_operation)                                                                           \
  X(fb_interpret)

// One database of a transaction start (isc_start_multiple); the header has no
// declaration of it, the layout is the client's.
struct TFbTeb {
  isc_db_handle* Database;
  int TpbLength;
  const char* Tpb;
};

class TFbClient {
public:
  // Loads the library at Path (dlopen) and resolves every entry point; raises
  // EDatabaseError naming the file and the first missing entry point.
  static std::shared_ptr<TFbClient> Load(const std::string& Path);

  const std::string& LibraryPath() const { return FPath; }

#define KX_FB_DECLARE(Name) decltype(&::Name) Name = nullptr;
  KX_FB_ENTRY_POINTS(KX_FB_DECLARE)
#undef KX_FB_DECLARE

  // The library is never unloaded: the client registers process exit hooks
  // and threads that would run into unmapped code after a dlclose.
  ~TFbClient() = default;

private:
  TFbClient() = default;
  std::string FPath;
  void* FHandle = nullptr;
};

} // namespace kx
