/*
 * Checks that the file-object key names seen from QML match both the literal strings and the C++
 * constants. The singleton type is registered once, then small QML documents are built around an
 * expression and the result is read back through a property called value. The last test looks at
 * the singleton object itself: its identity within an engine and the layout of its properties.
 */
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml>
#include <QtTest>

#include "service/VaskFileObjectKeys.h"

class TstFileObjectKeys : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void keysThroughQml_data();
    void keysThroughQml();
    void oneSingletonPerEngine();

private:
    QObject *load(QQmlEngine &engine, const QByteArray &expression);
};

void TstFileObjectKeys::initTestCase()
{
    // Registration is process-wide and must come before the first document that imports the
    // module, or the import fails.
    qmlRegisterSingletonType<VaskFileObjectKeyName>("com.umberlith.ombrel.qmlplugin", 1, 0, "FileObjectKey",
                                                    &VaskFileObjectKeyName::qmlSingleton);
}

// Evaluates a QML expression by placing it in the source of a one-property object. The caller owns
// the result, and it must go before the engine does. On a QML error the messages are logged and
// null is returned.
QObject *TstFileObjectKeys::load(QQmlEngine &engine, const QByteArray &expression)
{
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.2\nimport com.umberlith.ombrel.qmlplugin 1.0\nQtObject { property var value: "
                          + expression + " }",
                      QUrl());
    QObject *object = component.create();
    if (!object)
        qWarning() << component.errors();
    return object;
}

void TstFileObjectKeys::keysThroughQml_data()
{
    // Each row names the QML property, the literal key and the C++ constant, which must all agree.
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("constant");
    QTest::newRow("size") << QByteArray("keySize") << "size" << VASK_FILE_KEY_SIZE;
    QTest::newRow("isdir") << QByteArray("keyIsdir") << "isdir" << VASK_FILE_KEY_IS_DIR;
    QTest::newRow("fs_id") << QByteArray("keyFsId") << "fs_id" << VASK_FILE_KEY_FS_ID;
    QTest::newRow("server_mtime") << QByteArray("keyServerMTime") << "server_mtime" << VASK_FILE_KEY_SERVER_MTIME;
    QTest::newRow("local_mtime") << QByteArray("keyLocalMTime") << "local_mtime" << VASK_FILE_KEY_LOCAL_MTIME;
    QTest::newRow("object_key") << QByteArray("keyFileObjKey") << "object_key" << VASK_FILE_KEY_OBJECT_KEY;
    QTest::newRow("thumbs") << QByteArray("keyThumbs") << "thumbs" << VASK_FILE_KEY_THUBMS;
    QTest::newRow("icon") << QByteArray("keyThumbsIcon") << "icon" << VASK_FILE_KEY_THUBMS_ICON;
    QTest::newRow("url1") << QByteArray("keyThumbsSmall") << "url1" << VASK_FILE_KEY_THUBMS_SMALL;
    QTest::newRow("url2") << QByteArray("keyThumbsMiddle") << "url2" << VASK_FILE_KEY_THUBMS_MIDDLE;
    QTest::newRow("url3") << QByteArray("keyThumbsLarge") << "url3" << VASK_FILE_KEY_THUBMS_LARGE;
    QTest::newRow("leftTime") << QByteArray("keyLeftTime") << "leftTime" << VASK_FILE_KEY_LEFTTIME;
    QTest::newRow("server_filename") << QByteArray("keyServerFilename") << "server_filename" << VASK_FILE_KEY_SERVER_FILENAME;
}

void TstFileObjectKeys::keysThroughQml()
{
    QFETCH(QByteArray, property);
    QFETCH(QString, key);
    QFETCH(QString, constant);
    // The constant is checked first, so a failure here points at the C++ side and a later one at
    // QML.
    QCOMPARE(constant, key);
    QQmlEngine engine;
    // Declared after the engine, so the object is destroyed first.
    QScopedPointer<QObject> object(load(engine, "FileObjectKey." + property));
    QVERIFY(object);
    QCOMPARE(object->property("value").toString(), key);
}

void TstFileObjectKeys::oneSingletonPerEngine()
{
    QQmlEngine engine;
    // Without a property name the expression yields the singleton object itself, so the two loads
    // can be compared by pointer.
    QScopedPointer<QObject> a(load(engine, "FileObjectKey"));
    QScopedPointer<QObject> b(load(engine, "FileObjectKey"));
    QVERIFY(a && b);
    QObject *first = a->property("value").value<QObject *>();
    QVERIFY(first);
    QCOMPARE(first, b->property("value").value<QObject *>());
    const QMetaObject *meta = first->metaObject();
    // Subtracting the offset leaves out what QObject contributes, such as objectName. Adding or
    // removing a key property means changing this count.
    QCOMPARE(meta->propertyCount() - meta->propertyOffset(), 22);
    QCOMPARE(QString::fromLatin1(meta->property(meta->propertyOffset()).name()), QStringLiteral("keySize"));
    // Declaration order is pinned at both ends: keySize first and keyLeftTime last.
    QCOMPARE(QString::fromLatin1(meta->property(meta->propertyCount() - 1).name()), QStringLiteral("keyLeftTime"));
}

QTEST_GUILESS_MAIN(TstFileObjectKeys)
#include "tst_fileobjectkeys.moc"
