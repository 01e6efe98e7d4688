#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class QSettings;

// Where the service lives. The schemes and paths of every endpoint are fixed by
// the protocol; the hosts (and, for a local service, the ports) are configuration
// in the settings group "Endpoints":
//
//   diskHost, pcsHost, passportHost, portalHost, captchaHost   host names
//   httpPort, httpsPort     optional ports applied to every host of that scheme
//   caFile                  PEM file of extra trusted CA certificates
//
// Certificate verification is never turned off; an extra CA is only added.
class VaskEndpoints
{
public:
    enum Host { DiskHost, PcsHost, PassportHost, PortalHost, CaptchaHost };
    enum Scheme { Http, Https };

    // "scheme://host[:port]" for the role, without a trailing slash.
    static QString origin(Host host, Scheme scheme);
    // origin() followed by `path` (which starts with "/" or is empty).
    static QString url(Host host, Scheme scheme, const QString &path);

    static QString hostName(Host host);
    // Every host name the configuration names; the service's cookies go to these only.
    static QStringList serviceHostNames();
    // origin() of every host for both schemes: a server on another port or
    // scheme of a service host is not the service.
    static QStringList serviceOrigins();
    static bool isServiceUrl(const QUrl &url);

    static QString caFile();

    // Adds the configured CA certificates to the process-wide default TLS
    // configuration, which every network manager of the program (in any thread)
    // starts from. Returns the number of certificates added.
    static int installCaCertificates();

    static const char *settingsGroup();
};
