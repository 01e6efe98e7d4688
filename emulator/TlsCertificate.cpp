/*
 * Creates key material with OpenSSL: a self-signed P-256 certificate for localhost, written with
 * its key as two PEM files, and a separate RSA public key returned as text. Smart pointers free
 * the OpenSSL objects on each early return. Errors come back as text, and an empty text means
 * success, except in generatePublicKeyPem, where empty means failure.
 */
#include "emulator/TlsCertificate.h"

#include <QByteArray>
#include <QFile>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// Takes the free function as a template argument, so the smart pointers store no extra function
// pointer.
template<typename T, void (*Free)(T *)>
struct Deleter {
    void operator()(T *p) const { Free(p); }
};
using PKeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    // Copies the bytes, because the pointer refers to memory the BIO owns and frees.
    return QByteArray(data, int(len));
}

bool addExtension(X509 *cert, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Subject and issuer are the same certificate, as it signs itself. The "hash" key identifier
    // is computed from the subject's public key, so the key must be set before extensions are
    // added.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    // The certificate holds its own copy, so this one is freed in either case.
    X509_EXTENSION_free(ext);
    return ok;
}

// The private key must never be readable by others, not even for the moment
// between creating the file and restricting it.
QString writeFile(const QString &path, const QByteArray &bytes, bool ownerOnly)
{
    // The old file is removed first because the mode given to open applies only when a file is
    // created; an existing one would keep its permissions.
    const QByteArray native = QFile::encodeName(path);
    ::unlink(native.constData());
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, ownerOnly ? 0600 : 0644);
    if (fd < 0)
        return QStringLiteral("cannot create %1").arg(path);
    qint64 written = 0;
    // A single write may take only part of the data, so the loop continues from where it stopped.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n <= 0) {
            ::close(fd);
            return QStringLiteral("cannot write %1").arg(path);
        }
        written += n;
    }
    ::close(fd);
    return QString();
}

} // namespace

namespace TlsCertificate {

QString generateSelfSigned(const QString &certPath, const QString &keyPath, const QString &organization)
{
    PKeyPtr key(EVP_EC_gen("P-256"));
    if (!key)
        return QStringLiteral("key generation failed");

    X509Ptr cert(X509_new());
    // The field counts from zero, so 2 means version 3, which extensions require.
    X509_set_version(cert.get(), 2);

    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1)
        return QStringLiteral("no random serial");
    // Clears the top bit so the serial stays positive within 16 bytes: 0xFF becomes 0x7F.
    serial[0] &= 0x7f;
    BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);

    // Starting an hour ago tolerates clients whose clock runs slightly behind; the end is 30 days
    // from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 30);
    X509_set_pubkey(cert.get(), key.get());

    X509_NAME *name = X509_get_subject_name(cert.get());
    const QByteArray org = organization.toUtf8();
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(org.constData()), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("localhost"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);

    if (!addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE")
        || !addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign")
        || !addExtension(cert.get(), NID_ext_key_usage, "serverAuth")
        || !addExtension(cert.get(), NID_subject_key_identifier, "hash")
        || !addExtension(cert.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1")) {
        return QStringLiteral("certificate extensions failed");
    }
    // Comes last because the signature covers all the fields and extensions set above.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
        return QStringLiteral("certificate signing failed");

    BioPtr certBio(BIO_new(BIO_s_mem()));
    BioPtr keyBio(BIO_new(BIO_s_mem()));
    if (PEM_write_bio_X509(certBio.get(), cert.get()) != 1
        || PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        return QStringLiteral("PEM encoding failed");
    }
    // The certificate is written only once its key is in place.
    QString error = writeFile(keyPath, bioBytes(keyBio.get()), true);
    if (error.isEmpty())
        error = writeFile(certPath, bioBytes(certBio.get()), false);
    return error;
}

// Only the public half leaves this function; the private key is freed on return, so nothing
// encrypted with the result can be decrypted here later.
QString generatePublicKeyPem()
{
    PKeyPtr key(EVP_RSA_gen(1024));
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!key || PEM_write_bio_PUBKEY(bio.get(), key.get()) != 1)
        return QString();
    return QString::fromLatin1(bioBytes(bio.get()));
}

} // namespace TlsCertificate
