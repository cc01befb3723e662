#include "vxAPITLSSetup.h"

#include "vxRegularFile.h"
#include "vxSysUtils.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <memory>
#include <optional>
#include <utility>

QString TakeOpenSSLErrors(const QString& WhenEmpty) {
  QStringList texts;
  while (const unsigned long code = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    texts << QString::fromLatin1(buffer);
  }
  return texts.isEmpty() ? WhenEmpty : texts.join(QStringLiteral("; "));
}

namespace {

constexpr int SecurityLevel = 2;
// The library's default cipher list at the required security level; Qt hands this to OpenSSL as it is.
constexpr char CipherString[] = "DEFAULT:@SECLEVEL=2";

QString OpenSSLErrors() { return TakeOpenSSLErrors(QStringLiteral("unknown TLS library error")); }

// The key file carries no pass phrase: an empty one is offered, and an encrypted key then fails to load.
int EmptyPassword(char*, int, int, void*) { return 0; }

struct TCertificateFiles {
  QString Cert;
  QString Key;
  QString Root;
};

// What the three files hold, read through the checked reader (a FIFO or a device in their place is refused at once).
struct TCertificateData {
  QByteArray Cert;
  QByteArray Key;
  QByteArray Root;
};

// A PEM file is a few kilobytes; a chain of many certificates stays far below this.
constexpr qint64 kCertificateFileMaxSize = 1024 * 1024;

TCertificateFiles CertificateFiles(const QString& certificatesPath) {
  const QString folder = PathWithDelimiter(certificatesPath);
  return {folder + QStringLiteral("server-cert.pem"), folder + QStringLiteral("server-key.pem"),
          folder + QStringLiteral("root-cert.pem")};
}

bool ReadCertificateFiles(const TCertificateFiles& files, TCertificateData& data, QString& error) {
  const std::pair<const QString*, QByteArray*> parts[] = {
      {&files.Cert, &data.Cert}, {&files.Key, &data.Key}, {&files.Root, &data.Root}};
  for (const auto& [file, bytes] : parts) {
    QString reason;
    TRegularFileRefusal refusal = rfr_None;
    std::optional<QByteArray> read = ReadRegularFile(*file, &reason, kCertificateFileMaxSize, &refusal);
    if (!read) {
      error = refusal == rfr_Missing ? QStringLiteral("certificate file %1 not found").arg(*file)
                                     : QStringLiteral("certificate file %1 not read: %2").arg(*file, reason);
      return false;
    }
    *bytes = std::move(*read);
  }
  return true;
}

using TBio = std::unique_ptr<BIO, decltype(&BIO_free)>;

TBio MemoryBio(const QByteArray& Bytes) {
  return TBio(BIO_new_mem_buf(Bytes.constData(), static_cast<int>(Bytes.size())), &BIO_free);
}

// The end of a PEM text read certificate after certificate leaves "no start line" in the queue: not an error.
void ForgetEndOfPem() {
  const unsigned long last = ERR_peek_last_error();
  if (ERR_GET_LIB(last) == ERR_LIB_PEM && ERR_GET_REASON(last) == PEM_R_NO_START_LINE) ERR_clear_error();
}

// The server certificate and the chain after it, as SSL_CTX_use_certificate_chain_file takes them from a file.
bool UseCertificateChain(SSL_CTX* Ctx, const QByteArray& Pem) {
  const TBio bio = MemoryBio(Pem);
  if (!bio) return false;
  std::unique_ptr<X509, decltype(&X509_free)> leaf(PEM_read_bio_X509_AUX(bio.get(), nullptr, EmptyPassword, nullptr),
                                                   &X509_free);
  if (!leaf || SSL_CTX_use_certificate(Ctx, leaf.get()) != 1 || SSL_CTX_clear_chain_certs(Ctx) != 1) return false;
  while (X509* next = PEM_read_bio_X509(bio.get(), nullptr, EmptyPassword, nullptr)) {
    if (SSL_CTX_add0_chain_cert(Ctx, next) != 1) {  // taken over only when added
      X509_free(next);
      return false;
    }
  }
  ForgetEndOfPem();
  return ERR_peek_error() == 0;
}

bool UsePrivateKey(SSL_CTX* Ctx, const QByteArray& Pem) {
  const TBio bio = MemoryBio(Pem);
  if (!bio) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PrivateKey(bio.get(), nullptr, EmptyPassword, nullptr), &EVP_PKEY_free);
  return key && SSL_CTX_use_PrivateKey(Ctx, key.get()) == 1;
}

// Every certificate of the root file becomes a trusted one, as SSL_CTX_load_verify_locations makes them.
bool TrustRoots(SSL_CTX* Ctx, const QByteArray& Pem) {
  const TBio bio = MemoryBio(Pem);
  if (!bio) return false;
  X509_STORE* store = SSL_CTX_get_cert_store(Ctx);
  int added = 0;
  while (X509* root = PEM_read_bio_X509_AUX(bio.get(), nullptr, EmptyPassword, nullptr)) {
    const bool ok = X509_STORE_add_cert(store, root) == 1;
    X509_free(root);  // the store holds its own reference
    if (!ok) return false;
    ++added;
  }
  ForgetEndOfPem();
  return added > 0 && ERR_peek_error() == 0;
}

// Loads the three files into a server context at security level 2, so that a refusal is reported at start with the
// library's own reason instead of failing every handshake later.
TServerTLSContext LoadWithOpenSSL(TConnectionSecurityPolicy policy, const TCertificateFiles& files,
                                  const TCertificateData& data, QString& error) {
  ERR_clear_error();
  TServerTLSContext ctx(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
  if (!ctx) {
    error = QStringLiteral("cannot create a TLS context: %1").arg(OpenSSLErrors());
    return {};
  }
  SSL_CTX_set_security_level(ctx.get(), SecurityLevel);
  SSL_CTX_set_min_proto_version(ctx.get(), policy == cnsp_sslvTLSv1_3 ? TLS1_3_VERSION : TLS1_2_VERSION);
  SSL_CTX_set_default_passwd_cb(ctx.get(), EmptyPassword);
  if (!UseCertificateChain(ctx.get(), data.Cert)) {
    error = QStringLiteral("server certificate %1 refused: %2").arg(files.Cert, OpenSSLErrors());
    return {};
  }
  if (!UsePrivateKey(ctx.get(), data.Key)) {
    error = QStringLiteral("server key %1 refused: %2").arg(files.Key, OpenSSLErrors());
    return {};
  }
  if (SSL_CTX_check_private_key(ctx.get()) != 1) {
    error = QStringLiteral("server key %1 does not match the certificate: %2").arg(files.Key, OpenSSLErrors());
    return {};
  }
  if (!TrustRoots(ctx.get(), data.Root)) {
    error = QStringLiteral("root certificate %1 refused: %2").arg(files.Root, OpenSSLErrors());
    return {};
  }
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);  // no client certificate is asked
  return ctx;
}

QSslKey LoadKey(const QByteArray& pem) {
  for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
    QSslKey key(pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
    if (!key.isNull()) return key;
  }
  return {};
}

}  // namespace

TServerTLSContext MakeServerTLSContext(TConnectionSecurityPolicy Policy, const QString& CertificatesPath,
                                       QString& Error) {
  const TCertificateFiles files = CertificateFiles(CertificatesPath);
  TCertificateData data;
  if (!ReadCertificateFiles(files, data, Error)) return {};
  return LoadWithOpenSSL(Policy, files, data, Error);
}

bool BuildAPIServerTLSConfiguration(TConnectionSecurityPolicy Policy, const QString& CertificatesPath,
                                    QSslConfiguration& Configuration, QString& Error) {
  if (!QSslSocket::supportsSsl()) {
    Error = QStringLiteral("no TLS library available (built for %1)").arg(QSslSocket::sslLibraryBuildVersionString());
    return false;
  }
  const TCertificateFiles files = CertificateFiles(CertificatesPath);
  TCertificateData data;
  if (!ReadCertificateFiles(files, data, Error) || !LoadWithOpenSSL(Policy, files, data, Error)) return false;

  const QList<QSslCertificate> chain = QSslCertificate::fromData(data.Cert, QSsl::Pem);
  const QList<QSslCertificate> roots = QSslCertificate::fromData(data.Root, QSsl::Pem);
  const QSslKey key = LoadKey(data.Key);
  if (chain.isEmpty() || roots.isEmpty() || key.isNull()) {
    Error = QStringLiteral("the certificate files of %1 cannot be read").arg(PathWithDelimiter(CertificatesPath));
    return false;
  }
  QSslConfiguration c = QSslConfiguration::defaultConfiguration();
  c.setProtocol(Policy == cnsp_sslvTLSv1_3 ? QSsl::TlsV1_3OrLater : QSsl::TlsV1_2OrLater);
  c.setLocalCertificateChain(chain);
  c.setPrivateKey(key);
  c.setCaCertificates(roots);
  c.setPeerVerifyMode(QSslSocket::VerifyNone);  // no client certificate is asked
  c.setBackendConfigurationOption(QByteArrayLiteral("CipherString"), QByteArray(CipherString));
  Configuration = c;
  return true;
}
