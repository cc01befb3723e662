// The TLS configuration of the API server, built once per start from the PEM files of the certificates folder.
#pragma once

#include "vxServiceServersTypes.h"

#include <QSslConfiguration>
#include <QString>

// Server mode, lowest version by the policy (1.2 or 1.3), security level 2 with the library's default cipher list,
// the certificate chain of "server-cert.pem", the key of "server-key.pem" (no pass phrase), "root-cert.pem" as the
// trusted root, and no client certificate asked. False with the cause in Error when the TLS library is missing or a
// file is missing, unreadable, or refused at security level 2 (a 1024-bit key, for example).
bool BuildAPIServerTLSConfiguration(TConnectionSecurityPolicy Policy, const QString& CertificatesPath,
                                    QSslConfiguration& Configuration, QString& Error);
