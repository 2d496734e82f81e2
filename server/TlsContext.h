// The TLS server context with certificate and key reload: when the file
// time of the certificate or the key changes, a new context is built from
// the two PEM files (the certificate file may hold the full chain) and
// used for the connections accepted from then on. A pair that fails to load
// or whose key does not match the certificate is logged and the last good
// context stays in use. The first pair must load: a server told to speak
// TLS never falls back to plain HTTP (LoadFirst).
//
// Only the listener's accepting loops touch an object of this class (the
// reload and the look-up of the current context), one at a time under the
// listener's lock; it takes none itself. A connection gets the context
// current at its accept, shared and never changed, so a renewal under load
// races with nothing.
//
// TLS 1.2 is offered with ECDHE key exchange and AEAD ciphers only (no
// static RSA key exchange, no CBC); TLS 1.3 with OpenSSL's defaults.
#pragma once

#include <memory>
#include <string>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace kx {

// One TLS connection's state, freed with its owner.
struct TSslFree {
  void operator()(SSL* S) const;
};
using TSslPtr = std::unique_ptr<SSL, TSslFree>;

// Initialises the TLS library once; false (and the log line "Can not load
// ssl library.") when that fails.
bool InitTlsLibrary();

class TTlsContext {
public:
  TTlsContext(std::string CertificateFile, std::string PrivateKeyFile);
  ~TTlsContext();
  TTlsContext(const TTlsContext&) = delete;
  TTlsContext& operator=(const TTlsContext&) = delete;

  // Loads the pair at start-up; throws std::runtime_error naming the file
  // and why when a file is missing, cannot be read, holds no PEM of its
  // kind or the key does not match the certificate.
  void LoadFirst();
  // Reloads the pair when a file time changed since the last attempt; called
  // at the accept of every connection, on the loop that accepted it.
  void ReloadIfChanged();
  // The context for a new connection; null when no pair ever loaded. The
  // accepting loop hands it on to the connection.
  std::shared_ptr<SSL_CTX> Current() const { return FCurrent; }

private:
  std::string FCertFile, FKeyFile;
  std::shared_ptr<SSL_CTX> FCurrent;
  std::string FCertStamp, FKeyStamp; // file stamps of the last attempt
};

} // namespace kx
