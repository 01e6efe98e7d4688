/*
 * Creates small QML documents against the registered module and compares what they evaluate to.
 * initTestCase registers the types once for the process and keeps the event hub; after that each
 * test builds an engine of its own. A typesAndValues row puts its expression into a shared
 * document and reads the root's value property, while the last test expects its document to be
 * refused.
 */
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QScopedPointer>
#include <QThread>
#include <QtTest>

#include "app/QmlRegistration.h"
#include "core/SingletonPointer.h"
#include "tests/support/TestHome.h"
#include "features/VaskEvent.h"

// What the documents rely on from the module: the four feature types are
// creatable, the enumerations and the record keys are readable, and the event
// hub is the one process-wide object, reachable as "DiskEvent" but not creatable.
class TstFeatureRegistration : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void typesAndValues_data();
    void typesAndValues();
    void eventHubIsUncreatable();

private:
    // Not owned: the process-wide hub, set in initTestCase and lent to each row's engine.
    QObject *m_hub = nullptr;
};

void TstFeatureRegistration::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    TestHome::reset();
    Ombrel::registerTypes();
    m_hub = Ombrel::registerEventHub();
    // Documents and C++ code must meet at the same hub; with two objects, a signal given on one
    // would not reach a handler on the other.
    QCOMPARE(m_hub, static_cast<QObject *>(SingletonPointer<VaskEvent>::instance()));
    QCOMPARE(m_hub->thread(), QThread::currentThread());
}

void TstFeatureRegistration::typesAndValues_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QVariant>("expected");
    // Any length passes, but the property must exist: with tasks undefined the binding throws and
    // value is not true.
    QTest::newRow("download delegate") << QStringLiteral("created.download.tasks.length >= 0") << QVariant(true);
    QTest::newRow("share delegate") << QStringLiteral("created.share.shareRecords.length") << QVariant(0);
    QTest::newRow("search delegate") << QStringLiteral("created.search.resultList.length") << QVariant(0);
    QTest::newRow("file operation delegate") << QStringLiteral("created.fileOp !== null") << QVariant(true);
    QTest::newRow("rename type") << QStringLiteral("VaskFileOperationDelegate.OPERATION_RENAME") << QVariant(0);
    QTest::newRow("delete type") << QStringLiteral("VaskFileOperationDelegate.OPERATION_DELETE") << QVariant(1);
    QTest::newRow("running") << QStringLiteral("VaskEvent.STATUS_RUNNING") << QVariant(0);
    QTest::newRow("stop") << QStringLiteral("VaskEvent.STATUS_STOP") << QVariant(1);
    QTest::newRow("identifier key") << QStringLiteral("DownloaderObjectKey.KeyIdentifier") << QVariant(QStringLiteral("identifier"));
    QTest::newRow("ready size key") << QStringLiteral("DownloaderObjectKey.keyReadySize") << QVariant(QStringLiteral("readySize"));
    QTest::newRow("hub in context") << QStringLiteral("DiskEvent === created.hub") << QVariant(true);
}

void TstFeatureRegistration::typesAndValues()
{
    QFETCH(QString, expression);
    QFETCH(QVariant, expected);

    QQmlEngine engine;
    // Set before create(), which evaluates the bindings that name DiskEvent. The context does not
    // take ownership of the hub.
    engine.rootContext()->setContextProperty(QStringLiteral("DiskEvent"), m_hub);
    QQmlComponent component(&engine);
    // The row's expression replaces %1, giving for instance "property var value:
    // VaskEvent.STATUS_STOP", which must read 1. All four delegates are made in every row, so one
    // that cannot be created fails all rows.
    component.setData(QStringLiteral(R"(
import QtQml 2.15
import com.umberlith.ombrel.qmlplugin 1.0
QtObject {
    property QtObject created: QtObject {
        property VaskDownloadDelegate download: VaskDownloadDelegate {}
        property VaskShareDelegate share: VaskShareDelegate {}
        property VaskSearchDelegate search: VaskSearchDelegate {}
        property VaskFileOperationDelegate fileOp: VaskFileOperationDelegate {}
        property QtObject hub: DiskEvent
    }
    property var value: %1
}
)").arg(expression).toUtf8(),
                      QUrl(QStringLiteral("qrc:/tst_featureregistration.qml")));
    QScopedPointer<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    QCOMPARE(root->property("value"), expected);
}

void TstFeatureRegistration::eventHubIsUncreatable()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(QByteArrayLiteral(R"(
import QtQml 2.15
import com.umberlith.ombrel.qmlplugin 1.0
QtObject { property QtObject hub: VaskEvent {} }
)"),
                      QUrl(QStringLiteral("qrc:/tst_uncreatable.qml")));
    QScopedPointer<QObject> root(component.create());
    QVERIFY(!root);
    // A failed import or an unknown type would give a null root as well; only the message tells
    // that the type is known and refuses creation.
    QVERIFY2(component.errorString().contains(QStringLiteral("UncreatableType VaskEvent")),
             qPrintable(component.errorString()));
}

QTEST_GUILESS_MAIN(TstFeatureRegistration)
#include "tst_featureregistration.moc"
