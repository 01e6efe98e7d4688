#pragma once

#include <QString>

// The HTTPS side needs a certificate the client can be told to trust. Without a
// given one the emulator makes a fresh self-signed one per start, valid for
// "localhost" and 127.0.0.1; the certificate file doubles as the client's CA file.
namespace TlsCertificate {

// Writes `certPath` (PEM certificate) and `keyPath` (PEM private key, mode 0600).
// Returns an empty text on success, else the reason. `organization` names the
// certificate's subject: a client looks an issuer up by that name, so two
// certificates trusted in one process (the emulator's and a test peer's) need
// different ones.
QString generateSelfSigned(const QString &certPath, const QString &keyPath,
                           const QString &organization = QStringLiteral("Ombrel emulator"));

// A fresh RSA public key in PEM form, for the passport's "getpublickey" answer.
QString generatePublicKeyPem();

} // namespace TlsCertificate
