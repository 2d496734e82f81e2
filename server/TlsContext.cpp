#include "server/TlsContext.h"

#include "base/Logger.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace kx {

namespace {

// The stamp of a file: its modification time to the nanosecond and size;
// empty when the file is missing (a missing file keeps what was loaded).
std::string FileStamp(const std::string& FileName) {
  struct stat St {};
  if (::stat(FileName.c_str(), &St) != 0 || St.st_mtime <= 0) return {};
  return std::to_string(St.st_mtim.tv_sec) + "." + std::to_string(St.st_mtim.tv_nsec) + "/" +
         std::to_string(St.st_size);
}

std::string OpenSslError() {
  unsigned long E = ERR_get_error();
  if (E == 0) return "unknown TLS error";
  char Buf[256];
  ERR_error_string_n(E, Buf, sizeof Buf);
  ERR_clear_error();
  return Buf;
}

// The TLS 1.2 suites offered (TLS 1.3 suites are set apart, by OpenSSL's
// defaults).
constexpr const char* Tls12Ciphers = "ECDHE+AESGCM:ECDHE+CHACHA20";

struct TCtxFree {
  void operator()(SSL_CTX* C) const { SSL_CTX_free(C); }
};

// Throws, naming the file, when it is no file this process can read: what
// OpenSSL reports for it ("system library") would not say why.
void CheckReadable(const char* What, const std::string& FileName) {
  struct stat St {};
  if (::stat(FileName.c_str(), &St) != 0)
    throw std::runtime_error(std::string(What) + " " + FileName + ": " + std::strerror(errno));
  if (!S_ISREG(St.st_mode))
    throw std::runtime_error(std::string(What) + " " + FileName + ": not a file");
  const int Fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0)
    throw std::runtime_error(std::string(What) + " " + FileName + ": " + std::strerror(errno));
  ::close(Fd);
}

// Builds a context from the two files; throws std::runtime_error with the
// reason when a file cannot be read or the key does not fit.
std::shared_ptr<SSL_CTX> BuildContext(const std::string& Cert, const std::string& Key) {
  ERR_clear_error();
  std::unique_ptr<SSL_CTX, TCtxFree> Ctx(SSL_CTX_new(TLS_server_method()));
  if (!Ctx) throw std::runtime_error("SSL_CTX_new: " + OpenSslError());
  SSL_CTX_set_min_proto_version(Ctx.get(), TLS1_2_VERSION);
  // A browser closing a kept connection commonly sends no close_notify:
  // that is the end of the connection, as a plain close is, not an error
  // to log (a request or body cut short is still seen as cut by HTTP's own
  // framing).
  SSL_CTX_set_options(Ctx.get(), SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE |
                                     SSL_OP_IGNORE_UNEXPECTED_EOF);
  // A reply the event loop began and a worker finishes is written again
  // from the worker's copy of the same bytes.
  SSL_CTX_set_mode(Ctx.get(), SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  // Forward secrecy and authenticated encryption for TLS 1.2 as well.
  if (SSL_CTX_set_cipher_list(Ctx.get(), Tls12Ciphers) != 1)
    throw std::runtime_error(std::string("SSL_CTX_set_cipher_list: ") + OpenSslError());
  if (SSL_CTX_use_certificate_chain_file(Ctx.get(), Cert.c_str()) != 1)
    throw std::runtime_error(Cert + ": " + OpenSslError());
  const std::string Mismatch = Key + ": the private key does not match the certificate " + Cert;
  if (SSL_CTX_use_PrivateKey_file(Ctx.get(), Key.c_str(), SSL_FILETYPE_PEM) != 1) {
    // OpenSSL checks the pair as it loads the key; its text for a key of
    // another certificate ("key values mismatch") does not say which.
    if (ERR_GET_REASON(ERR_peek_last_error()) == X509_R_KEY_VALUES_MISMATCH) {
      ERR_clear_error();
      throw std::runtime_error(Mismatch);
    }
    throw std::runtime_error(Key + ": " + OpenSslError());
  }
  if (SSL_CTX_check_private_key(Ctx.get()) != 1) throw std::runtime_error(Mismatch);
  return std::shared_ptr<SSL_CTX>(Ctx.release(), TCtxFree());
}

} // namespace

void TSslFree::operator()(SSL* S) const {
  SSL_free(S);
}

bool InitTlsLibrary() {
  static std::once_flag Once;
  static bool Ok = false;
  std::call_once(Once, [] { Ok = OPENSSL_init_ssl(0, nullptr) == 1; });
  if (!Ok) WriteLog("Can not load ssl library.");
  return Ok;
}

TTlsContext::TTlsContext(std::string CertificateFile, std::string PrivateKeyFile)
    : FCertFile(std::move(CertificateFile)), FKeyFile(std::move(PrivateKeyFile)) {}

TTlsContext::~TTlsContext() = default;

void TTlsContext::LoadFirst() {
  CheckReadable("Certificate", FCertFile);
  CheckReadable("PrivateKey", FKeyFile);
  FCertStamp = FileStamp(FCertFile);
  FKeyStamp = FileStamp(FKeyFile);
  FCurrent = BuildContext(FCertFile, FKeyFile);
}

void TTlsContext::ReloadIfChanged() {
  std::string CertStamp = FileStamp(FCertFile);
  std::string KeyStamp = FileStamp(FKeyFile);
  if (CertStamp.empty() || KeyStamp.empty()) return;
  if (CertStamp == FCertStamp && KeyStamp == FKeyStamp) return;
  // Remember the attempt whatever its outcome: a broken file is reported
  // once, and tried again only when it changes.
  FCertStamp = CertStamp;
  FKeyStamp = KeyStamp;
  try {
    FCurrent = BuildContext(FCertFile, FKeyFile);
  } catch (const std::exception& E) {
    WriteLog(std::string("LoadCertificate. ETlsError: ") + E.what());
  }
}

} // namespace kx
