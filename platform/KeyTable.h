#pragma once

#include <QObject>
#include <QQmlParserStatus>

// `KeyTable` in QuickFlux: every string property declared on it and left
// unassigned takes its own name as value, so action names are written once.
class KeyTable : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)

public:
    explicit KeyTable(QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;
};
