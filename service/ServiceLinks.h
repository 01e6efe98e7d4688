#pragma once

#include <QObject>
#include <QString>

class QJSEngine;
class QQmlEngine;

// Addresses of the service's own web pages that the interface hands to the
// system browser (QML singleton "ServiceLinks"). Hosts come from the endpoint
// configuration, like every other address of the program.
class ServiceLinks : public QObject
{
    Q_OBJECT
public:
    explicit ServiceLinks(QObject *parent = nullptr);
    ~ServiceLinks() override;

    // The web player page for the remote video `path`: the path travels in the
    // fragment, percent-encoded, so names holding "#", "&", "%", blanks or
    // non-ASCII letters reach the page intact.
    Q_INVOKABLE QString videoPlayerUrl(const QString &path) const;

    static QObject *qmlSingleton(QQmlEngine *engine, QJSEngine *scriptEngine);
};
