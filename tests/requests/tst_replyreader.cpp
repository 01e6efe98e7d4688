// The one reader of the service's JSON replies: validation (the one-pass list
// reader accepts exactly what Qt's parser and the "errno" check accept), the
// conversion of every member kind by list shape, exact integers, and the
// folder order.
#include <QJsonDocument>
#include <QtTest>

#include "service/VaskReplyReader.h"

using Shape = VaskReplyReader::Shape;
Q_DECLARE_METATYPE(Shape)

namespace {
QVariantList list(const QByteArray &reply, Shape shape, bool *usable = nullptr)
{
    QVariantList entries;
    const bool ok = VaskReplyReader::readList(QString::fromUtf8(reply), QLatin1String("list"), shape, &entries, "test");
    if (usable)
        *usable = ok;
    return entries;
}
} // namespace

class TstReplyReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void validate_data();
    void validate();
    void convert_data();
    void convert();
    void keysByShape_data();
    void keysByShape();
    void folderOrder();
};

void TstReplyReader::validate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("usable");
    QTest::newRow("errno 0") << R"({"errno":0,"list":[]})" << true;
    QTest::newRow("errno 0.0") << R"({"errno":0.0})" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("not JSON (a transfer error text)") << "Connection refused" << false;
    QTest::newRow("cut short") << R"({"errno":0,"list":[{"path":"/a")" << false;
    QTest::newRow("array at the top") << "[0]" << false;
    QTest::newRow("no errno") << R"({"list":[]})" << false;
    QTest::newRow("errno as text") << R"({"errno":"0"})" << false;
    QTest::newRow("errno -6") << R"({"errno":-6,"err_msg":"not signed in"})" << false;
    QTest::newRow("errno 0.5") << R"({"errno":0.5})" << false;
    QTest::newRow("list not an array") << R"({"errno":0,"list":{}})" << true;
    QTest::newRow("garbage after the object") << R"({"errno":0} x)" << false;
    QTest::newRow("trailing comma in the list") << R"({"errno":0,"list":[{},]})" << false;
    QTest::newRow("unknown escape, accepted as Qt does") << R"({"errno":0,"list":[{"path":"\x"}]})" << true;
    QTest::newRow("unterminated string") << R"({"errno":0,"list":[{"path":"/a}]})" << false;
}

void TstReplyReader::validate()
{
    QFETCH(QString, text);
    QFETCH(bool, usable);
    QJsonObject reply;
    QCOMPARE(VaskReplyReader::validate(text, &reply, Q_FUNC_INFO, true), usable);
    QCOMPARE(reply.isEmpty(), !usable);
    // The list reader judges the text in one pass, and alike.
    for (const Shape shape : {Shape::Directory, Shape::Category, Shape::Every}) {
        QVariantList entries;
        QCOMPARE(VaskReplyReader::readList(text, QLatin1String("list"), shape, &entries, Q_FUNC_INFO), usable);
    }
}

void TstReplyReader::convert_data()
{
    QTest::addColumn<QByteArray>("json");   // the value of the member "md5"
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("true") << QByteArray("true") << Shape::Directory << true << QVariant("1");
    QTest::newRow("false") << QByteArray("false") << Shape::Every << true << QVariant("0");
    QTest::newRow("2^53 + 1") << QByteArray("9007199254740993") << Shape::Directory << true << QVariant("9007199254740993");
    QTest::newRow("19 digits") << QByteArray("1234567890123456789") << Shape::Every << true << QVariant("1234567890123456789");
    QTest::newRow("negative") << QByteArray("-42") << Shape::Category << true << QVariant("-42");
    QTest::newRow("integral double") << QByteArray("1.0") << Shape::Every << true << QVariant("1");
    QTest::newRow("exponent") << QByteArray("1e3") << Shape::Every << true << QVariant("1000");
    QTest::newRow("beyond 64 bits") << QByteArray("1e20") << Shape::Every << true << QVariant("100000000000000000000");
    QTest::newRow("fraction") << QByteArray("2.5") << Shape::Every << true << QVariant(QString::number(2.5, 'f', 0));
    QTest::newRow("text") << QByteArray("\"a \\\"b\\\" 音\"") << Shape::Directory << true << QVariant(QStringLiteral("a \"b\" 音"));
    QTest::newRow("null") << QByteArray("null") << Shape::Every << false << QVariant();
    QTest::newRow("object in a folder") << QByteArray("{\"icon\":\"x\"}") << Shape::Directory << false << QVariant();
    QTest::newRow("object in a category, numbers stay numbers")
        << QByteArray("{\"icon\":\"x\",\"n\":9007199254740993}") << Shape::Category << true
        << QVariant(QVariantMap{{"icon", "x"}, {"n", qlonglong(9007199254740993LL)}});
    QTest::newRow("array in a category") << QByteArray("[1]") << Shape::Category << false << QVariant();
    QTest::newRow("array kept") << QByteArray("[1,\"a\"]") << Shape::Every << true << QVariant(QVariantList{qlonglong(1), "a"});
}

void TstReplyReader::convert()
{
    QFETCH(QByteArray, json);
    QFETCH(Shape, shape);
    QFETCH(bool, kept);
    QFETCH(QVariant, expected);
    bool usable = false;
    const QVariantList entries = list(R"({"errno":0,"list":[{"md5":)" + json + "}]}", shape, &usable);
    QVERIFY(usable);
    QCOMPARE(entries.size(), 1);
    const QVariantMap entry = entries.first().toMap();
    QCOMPARE(entry.contains("md5"), kept);
    if (kept)
        QCOMPARE(entry.value("md5"), expected);
}

void TstReplyReader::keysByShape_data()
{
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("folder: file keys, no objects") << Shape::Directory << QStringList{"fs_id", "path"};
    QTest::newRow("category: file keys, objects") << Shape::Category << QStringList{"fs_id", "path", "thumbs"};
    QTest::newRow("every member") << Shape::Every << QStringList{"extra", "fs_id", "path", "tags", "thumbs"};
}

void TstReplyReader::keysByShape()
{
    QFETCH(Shape, shape);
    QFETCH(QStringList, keys);
    const QVariantList entries = list(R"({"errno":0,"list":[{"path":"/a","fs_id":1,"extra":"x","tags":[1],)"
                                      R"("thumbs":{"url1":"u"},"md5":null},"not an object"]})", shape);
    QCOMPARE(entries.size(), 2);
    const QVariantMap first = entries.at(shape == Shape::Directory ? 1 : 0).toMap();
    QCOMPARE(first.keys(), keys);
    QVERIFY(entries.at(shape == Shape::Directory ? 0 : 1).toMap().isEmpty());
    QVERIFY(list(R"({"errno":0,"other":[{"path":"/a"}]})", shape).isEmpty());
}

void TstReplyReader::folderOrder()
{
    // Folders first, then files, each by path (UTF-16, case-sensitive); of
    // two entries with one path the later stays; "isdir" true counts as "1".
    const QVariantList entries = list(R"({"errno":0,"list":[
        {"path":"/m/b.mp3","isdir":0,"size":1},
        {"path":"/m/z","isdir":1},
        {"path":"/m/B.mp3","isdir":0},
        {"path":"/m/a","isdir":true},
        {"path":"/m/b.mp3","isdir":0,"size":2}]})", Shape::Directory);
    QStringList paths;
    for (const QVariant &v : entries)
        paths << v.toMap().value("path").toString();
    QCOMPARE(paths, (QStringList{"/m/a", "/m/z", "/m/B.mp3", "/m/b.mp3"}));
    QCOMPARE(entries.last().toMap().value("size").toString(), QStringLiteral("2"));
    QCOMPARE(entries.first().toMap().value("isdir").toString(), QStringLiteral("1"));
}

QTEST_APPLESS_MAIN(TstReplyReader)
#include "tst_replyreader.moc"
