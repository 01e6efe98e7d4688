#pragma once

#include <QObject>
#include <QString>

// Turns raw values into the texts the views show. Stateless; published to QML as
// the context property "AppUtility". Sizes and rates are 64-bit: files of 2 GiB
// and more are common.
class ApplicationUtility : public QObject
{
    Q_OBJECT
public:
    explicit ApplicationUtility(QObject *parent = nullptr);

    Q_INVOKABLE QString fileObjectPathToPath(const QString &path) const;
    Q_INVOKABLE QString fileObjectPathToFileName(const QString &path) const;
    Q_INVOKABLE QString sizeToStr(qint64 size) const;
    Q_INVOKABLE QString formatDate(qint64 date) const;
    Q_INVOKABLE QString bytesPerSecond(qint64 value) const;
    Q_INVOKABLE QString downloadPercent(qint64 ready, qint64 total) const;
    Q_INVOKABLE QString milliSecsToStr(qlonglong millseconds) const;
    Q_INVOKABLE void copyToClipboard(const QString &text) const;
};
