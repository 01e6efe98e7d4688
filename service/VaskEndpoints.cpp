/*
 * Turns a host role and a scheme into service addresses, taking host names and ports from the
 * settings and falling back to built-in hosts. Both url() and serviceOrigins() go through
 * origin(), and isServiceUrl() compares against the same hostName() lookups, so building and
 * checking addresses agree. Nothing is cached: each call reads the settings again.
 * installCaCertificates() is separate and changes the process-wide TLS default, so it has to run
 * before the connections that rely on it.
 */
#include "service/VaskEndpoints.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>

#include "service/ServiceLogging.h"

namespace {
struct HostSetting {
    const char *key;
    const char *defaultHost;
};

HostSetting hostSetting(VaskEndpoints::Host host)
{
    switch (host) {
    case VaskEndpoints::DiskHost: return {"diskHost", "disk.nimbrel.com"};
    case VaskEndpoints::PcsHost: return {"pcsHost", "pcs.nimbrel.com"};
    case VaskEndpoints::PassportHost: return {"passportHost", "passport.nimbrel.com"};
    case VaskEndpoints::PortalHost: return {"portalHost", "www.nimbrel.com"};
    case VaskEndpoints::CaptchaHost: return {"captchaHost", "passport.nimbrel.com"};
    }
    // Reached only by a value outside the enum; without a default case the compiler can warn about
    // an unhandled role.
    return {"diskHost", "disk.nimbrel.com"};
}

QVariant endpointValue(const char *key)
{
    // The application's organization and name select the store, so both must be set before the
    // first lookup.
    QSettings settings(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    settings.beginGroup(QLatin1String(VaskEndpoints::settingsGroup()));
    return settings.value(QLatin1String(key));
}
} // namespace

const char *VaskEndpoints::settingsGroup()
{
    return "Endpoints";
}

QString VaskEndpoints::hostName(Host host)
{
    const HostSetting s = hostSetting(host);
    const QString configured = endpointValue(s.key).toString().trimmed();
    // A missing or blank setting counts as unset, so the result is never empty.
    return configured.isEmpty() ? QString::fromLatin1(s.defaultHost) : configured;
}

QString VaskEndpoints::origin(Host host, Scheme scheme)
{
    const bool https = scheme == Https;
    // toInt() yields 0 for missing or non-numeric text, which the range check below drops: 8443
    // appends ":8443", 70000 appends nothing.
    const int port = endpointValue(https ? "httpsPort" : "httpPort").toInt();
    QString text = QStringLiteral("%1://%2").arg(https ? QStringLiteral("https") : QStringLiteral("http"), hostName(host));
    if (port > 0 && port < 65536)
        text += QStringLiteral(":%1").arg(port);
    return text;
}

QString VaskEndpoints::url(Host host, Scheme scheme, const QString &path)
{
    return origin(host, scheme) + path;
}

QStringList VaskEndpoints::serviceHostNames()
{
    QStringList names;
    for (Host h : {DiskHost, PcsHost, PassportHost, PortalHost, CaptchaHost}) {
        const QString name = hostName(h).toLower();
        // Roles may share a host: the defaults give four names for five roles, and eight origins
        // in serviceOrigins().
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

QStringList VaskEndpoints::serviceOrigins()
{
    QStringList origins;
    for (Host h : {DiskHost, PcsHost, PassportHost, PortalHost, CaptchaHost}) {
        for (Scheme scheme : {Https, Http}) {
            const QString text = origin(h, scheme).toLower();
            if (!origins.contains(text))
                origins.append(text);
        }
    }
    return origins;
}

bool VaskEndpoints::isServiceUrl(const QUrl &url)
{
    return serviceHostNames().contains(url.host().toLower());
}

QString VaskEndpoints::caFile()
{
    return endpointValue("caFile").toString();
}

int VaskEndpoints::installCaCertificates()
{
    const QString path = caFile();
    if (path.isEmpty())
        return 0;
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(path, QSsl::Pem);
    if (certificates.isEmpty()) {
        qCWarning(lcService) << Q_FUNC_INFO << "No CA certificate in" << path;
        return 0;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> known = config.caCertificates();
    int added = 0;
    for (const QSslCertificate &certificate : certificates) {
        // Appending to the compared list also catches repeats within the file.
        if (!known.contains(certificate)) {
            known.append(certificate);
            ++added;
        }
    }
    config.setCaCertificates(known);
    QSslConfiguration::setDefaultConfiguration(config);
    return added;
}
