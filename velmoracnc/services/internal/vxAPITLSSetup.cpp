#include "vxAPITLSSetup.h"

#include "vxSysUtils.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <memory>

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

TCertificateFiles CertificateFiles(const QString& certificatesPath) {
  const QString folder = PathWithDelimiter(certificatesPath);
  return {folder + QStringLiteral("server-cert.pem"), folder + QStringLiteral("server-key.pem"),
          folder + QStringLiteral("root-cert.pem")};
}

// Loads the three files into a server context at security level 2, so that a refusal is reported at start with the
// library's own reason instead of failing every handshake later.
TServerTLSContext LoadWithOpenSSL(TConnectionSecurityPolicy policy, const TCertificateFiles& files, QString& error) {
  for (const QString& file : {files.Cert, files.Key, files.Root}) {
    if (!QFile::exists(file)) {
      error = QStringLiteral("certificate file %1 not found").arg(file);
      return {};
    }
  }
  const QByteArray cert = QFile::encodeName(files.Cert);
  const QByteArray key = QFile::encodeName(files.Key);
  const QByteArray root = QFile::encodeName(files.Root);
  ERR_clear_error();
  TServerTLSContext ctx(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
  if (!ctx) {
    error = QStringLiteral("cannot create a TLS context: %1").arg(OpenSSLErrors());
    return {};
  }
  SSL_CTX_set_security_level(ctx.get(), SecurityLevel);
  SSL_CTX_set_min_proto_version(ctx.get(), policy == cnsp_sslvTLSv1_3 ? TLS1_3_VERSION : TLS1_2_VERSION);
  SSL_CTX_set_default_passwd_cb(ctx.get(), EmptyPassword);
  if (SSL_CTX_use_certificate_chain_file(ctx.get(), cert.constData()) != 1) {
    error = QStringLiteral("server certificate %1 refused: %2").arg(files.Cert, OpenSSLErrors());
    return {};
  }
  if (SSL_CTX_use_PrivateKey_file(ctx.get(), key.constData(), SSL_FILETYPE_PEM) != 1) {
    error = QStringLiteral("server key %1 refused: %2").arg(files.Key, OpenSSLErrors());
    return {};
  }
  if (SSL_CTX_check_private_key(ctx.get()) != 1) {
    error = QStringLiteral("server key %1 does not match the certificate: %2").arg(files.Key, OpenSSLErrors());
    return {};
  }
  if (SSL_CTX_load_verify_locations(ctx.get(), root.constData(), nullptr) != 1) {
    error = QStringLiteral("root certificate %1 refused: %2").arg(files.Root, OpenSSLErrors());
    return {};
  }
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);  // no client certificate is asked
  return ctx;
}

QSslKey LoadKey(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray pem = file.readAll();
  for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
    QSslKey key(pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
    if (!key.isNull()) return key;
  }
  return {};
}

}  // namespace

TServerTLSContext MakeServerTLSContext(TConnectionSecurityPolicy Policy, const QString& CertificatesPath,
                                       QString& Error) {
  return LoadWithOpenSSL(Policy, CertificateFiles(CertificatesPath), Error);
}

bool BuildAPIServerTLSConfiguration(TConnectionSecurityPolicy Policy, const QString& CertificatesPath,
                                    QSslConfiguration& Configuration, QString& Error) {
  if (!QSslSocket::supportsSsl()) {
    Error = QStringLiteral("no TLS library available (built for %1)").arg(QSslSocket::sslLibraryBuildVersionString());
    return false;
  }
  const TCertificateFiles files = CertificateFiles(CertificatesPath);
  if (!LoadWithOpenSSL(Policy, files, Error)) return false;

  const QList<QSslCertificate> chain = QSslCertificate::fromPath(files.Cert, QSsl::Pem);
  const QList<QSslCertificate> roots = QSslCertificate::fromPath(files.Root, QSsl::Pem);
  const QSslKey key = LoadKey(files.Key);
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
