// The one reader of the service's JSON replies: validation (the one-pass list
// reader accepts exactly what Qt's parser and the "errno" check accept), the
// conversion of every member kind by list shape, exact integers, and the
// folder order; and, on replies generated from a fixed seed, the same verdict
// and the same values as Qt's parser followed by the conversion the reader
// stands in for.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <random>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define OMBREL_LEAK_CHECKS
#endif

#include "service/VaskReplyReader.h"

using Shape = VaskReplyReader::Shape;
Q_DECLARE_METATYPE(Shape)

namespace {
// Runs the list reader on the member "list" of a UTF-8 reply. A caller that passes no usable
// pointer sees a rejected reply only through the missing entries.
QVariantList list(const QByteArray &reply, Shape shape, bool *usable = nullptr)
{
    QVariantList entries;
    const bool ok = VaskReplyReader::readList(QString::fromUtf8(reply), QLatin1String("list"), shape, &entries, "test");
    if (usable)
        *usable = ok;
    return entries;
}
} // namespace

// Two kinds of test share the work. Hand-written rows state what a given reply must yield, and
// sameAsQtParser() compares the reader with reference(), which goes the long way through Qt's
// parser, on replies from ReplyWriter. A deliberate change to the conversion has to be made in
// both the rows and reference().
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
    void sameAsQtParser_data();
    void sameAsQtParser();
};

void TstReplyReader::validate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("usable");
    QTest::newRow("errno 0") << R"({"errno":0,"list":[]})" << true;
    // Zero is judged by value, so 0.0 passes like 0, while the rows below reject the text "0", a
    // missing member and 0.5, which must not be cut down to 0.
    QTest::newRow("errno 0.0") << R"({"errno":0.0})" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("not JSON (a transfer error text)") << "Connection refused" << false;
    QTest::newRow("cut short") << R"({"errno":0,"list":[{"path":"/a")" << false;
    QTest::newRow("array at the top") << "[0]" << false;
    QTest::newRow("no errno") << R"({"list":[]})" << false;
    QTest::newRow("errno as text") << R"({"errno":"0"})" << false;
    QTest::newRow("errno -6") << R"({"errno":-6,"err_msg":"not signed in"})" << false;
    QTest::newRow("errno 0.5") << R"({"errno":0.5})" << false;
    // A "list" of the wrong type does not spoil the reply: the verdict rests on valid JSON and
    // "errno", and the list simply has no entries.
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
    // A double holds whole numbers without gaps only up to 2^53 = 9007199254740992. Read through a
    // double, this value would come out as 9007199254740992, one too small.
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
    // Only an entry's own members turn into text. Inside a nested object the number stays a 64-bit
    // integer, exact beyond 2^53.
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
    // "md5" is a file key, so no shape drops it by name and the outcome depends on the value
    // alone.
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
    // In alphabetical order, because QVariantMap::keys() is compared as it comes. "extra" is no
    // file key, "tags" is an array and "md5" is null, which is why none of them appears in the
    // first two rows.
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
    // The text element becomes an empty entry. A folder listing is sorted by path, and the empty
    // path comes before "/a", so there the real entry moves to index 1; the other shapes keep the
    // order of the reply.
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
    // Capital B is 0x42 and small b is 0x62, so "/m/B.mp3" comes first. Five entries go in and
    // four come out, as the two with the path "/m/b.mp3" merge.
    QCOMPARE(paths, (QStringList{"/m/a", "/m/z", "/m/B.mp3", "/m/b.mp3"}));
    QCOMPARE(entries.last().toMap().value("size").toString(), QStringLiteral("2"));
    QCOMPARE(entries.first().toMap().value("isdir").toString(), QStringLiteral("1"));
}

namespace {

// Writes replies that look like the service's list replies but stray into
// what a broken or hostile peer could send: every escape (surrogate pairs,
// lone halves, unknown letters), duplicate members, integers past 2^53 and
// 2^63, numbers at the edges of the grammar, odd whitespace, nesting near
// the parser's limit, text cut off or with one character changed.
class ReplyWriter
{
public:
    explicit ReplyWriter(quint32 seed) : m_random(seed) {}

    QString reply()
    {
        QString out;
        const bool deep = chance(6);
        out += ws() + QLatin1Char('{') + ws();
        QStringList members;
        const int count = pick(0, 4);
        bool listWritten = false;
        // Goes on past count until a list is written. With count = 0 it may add several "errno"
        // members before the list ends it. A reply therefore holds a list when damage() receives
        // it, whereas "errno" can be absent, repeated or come after the list.
        for (int i = 0; i < count || !listWritten; ++i) {
            const int kind = pick(0, 9);
            QString member;
            if (kind < 4) {
                member = key(QStringLiteral("errno"), true) + ws() + QLatin1Char(':') + ws() + errnoValue();
            } else if (kind < 8 || !listWritten) {
                member = key(QStringLiteral("list"), true) + ws() + QLatin1Char(':') + ws() + list(deep && !listWritten);
                listWritten = true;
            } else {
                member = string(8) + ws() + QLatin1Char(':') + ws() + value(0);
            }
            members << member;
        }
        out += members.join(ws() + QLatin1Char(',') + ws());
        out += ws() + QLatin1Char('}') + ws();
        return damage(out);
    }

private:
    // Both ends are included, and low must not exceed high. How the distribution maps the
    // generator's output is left to the standard library, so another library may yield other
    // replies from the same seed.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    bool chance(int oneIn) { return pick(1, oneIn) == 1; }

    QString ws()
    {
        static const char *const spaces[] = {"", "", "", " ", "\n", "\t", "\r\n", "  "};
        if (chance(400)) {
            // Not JSON whitespace.
            static const QChar odd[] = {QChar(0x0b), QChar(0x0c), QChar(0xa0), QChar(0x2028)};
            return QString(odd[pick(0, 3)]);
        }
        return QString::fromLatin1(spaces[pick(0, 7)]);
    }

    QString errnoValue()
    {
        // Six of the fifteen values are zero in some spelling, so enough replies are usable to
        // compare their entries. Others test a fraction, wrong types and both ends of the int
        // range: 2147483648 is one above its maximum, -2147483649 one below its minimum.
        static const char *const values[] = {"0", "0", "0", "0.0", "-0", "0e5", "-6", "\"0\"", "null", "0.5",
                                             "2147483648", "-2147483649", "1e400", "true", "[]"};
        return QString::fromLatin1(values[pick(0, 14)]);
    }

    // A member name, sometimes written with escapes that decode to it.
    // A name with a byte order mark in front is another name to Qt's
    // lookups but not to its iteration; only the reply's own members get one.
    QString key(const QString &name, bool mark = false)
    {
        if (mark && chance(40))
            return QLatin1Char('"') + QChar(0xfeff) + name + QLatin1Char('"');
        if (!chance(5))
            return QLatin1Char('"') + name + QLatin1Char('"');
        QString out = QStringLiteral("\"");
        for (const QChar c : name)
            out += chance(2) ? QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')) : QString(c);
        return out + QLatin1Char('"');
    }

    QString list(bool deep)
    {
        QStringList entries;
        const int count = pick(0, 5);
        for (int i = 0; i < count; ++i)
            entries << (chance(12) ? value(2) : entry(deep && i == 0));
        // An empty draw must not lose the deep case. It can still be missing when the first
        // element is drawn as a loose value instead of an entry.
        if (deep && entries.isEmpty())
            entries << entry(true);
        return QLatin1Char('[') + ws() + entries.join(ws() + QLatin1Char(',') + ws()) + ws() + QLatin1Char(']');
    }

    QString entry(bool deep)
    {
        // Mixes file keys with names that are not, among them "Path", which differs from "path"
        // only in case, and the empty name. Names are drawn with repetition, so an entry can hold
        // the same member twice.
        static const char *const names[] = {"path", "isdir", "fs_id", "size", "md5", "server_filename",
                                            "category", "thumbs", "server_mtime", "extra", "tags", "Path", ""};
        QStringList members;
        const int count = pick(0, 7);
        for (int i = 0; i < count; ++i) {
            const QString name = QString::fromLatin1(names[pick(0, 12)]);
            QString v;
            // About half of the paths come from four fixed values, so entries of one list often
            // collide and exercise the folder order and the merging of duplicates.
            if (name == QLatin1String("path") && chance(2))
                v = QStringLiteral("\"/d/%1\"").arg(pick(0, 3));
            else if (name == QLatin1String("isdir") && chance(2))
                v = QString::number(pick(0, 1));
            else
                v = value(3);
            members << key(name) + ws() + QLatin1Char(':') + ws() + v;
        }
        if (deep) {
            // The entry sits at depth 3 (reply, list, entry): nesting from
            // there reaches just below, at and just above the limit of 1024.
            const int levels = 1024 - 3 + pick(-2, 2);
            QString nested;
            QString closing;
            // levels lies between 1019 and 1023. With the three outer levels the innermost
            // container sits at depth 1022 to 1026, so the limit is approached from both sides.
            for (int i = 0; i < levels; ++i) {
                if (chance(2)) {
                    nested += QStringLiteral("[");
                    closing.prepend(QLatin1Char(']'));
                } else {
                    nested += QStringLiteral("{\"k\":");
                    closing.prepend(QLatin1Char('}'));
                }
            }
            // An object under "thumbs" is kept for a category and dropped for a folder, so the
            // deep value is converted in one case and merely skipped in the other, and the depth
            // limit has to hold in both.
            members << QStringLiteral("\"thumbs\":") + nested + QStringLiteral("1") + closing;
        }
        return QLatin1Char('{') + ws() + members.join(ws() + QLatin1Char(',') + ws()) + ws() + QLatin1Char('}');
    }

    QString value(int depth)
    {
        // At depth 0 only kinds 0 to 7 can be drawn, none of which nests. Objects and arrays pass
        // depth - 1 on, so the recursion ends.
        switch (pick(0, depth > 0 ? 9 : 7)) {
        case 0:
        case 1:
        case 2: return string(12);
        case 3:
        case 4: return number();
        case 5: return QStringLiteral("true");
        case 6: return chance(2) ? QStringLiteral("false") : QStringLiteral("null");
        case 7: return chance(20) ? QStringLiteral("nul") : QStringLiteral("null");
        case 8: {
            QStringList members;
            const int count = pick(0, 3);
            for (int i = 0; i < count; ++i)
                members << (chance(3) ? QStringLiteral("\"k\"") : string(4)) + ws() + QLatin1Char(':') + ws()
                               + value(depth - 1);
            return QLatin1Char('{') + ws() + members.join(QLatin1Char(',')) + ws() + QLatin1Char('}');
        }
        default: {
            QStringList items;
            const int count = pick(0, 3);
            for (int i = 0; i < count; ++i)
                items << value(depth - 1);
            return QLatin1Char('[') + ws() + items.join(ws() + QLatin1Char(',') + ws()) + ws() + QLatin1Char(']');
        }
        }
    }

    QString number()
    {
        // Mixes valid numbers with forms the grammar forbids, such as 01, 1., .5, +1 and 0x10, and
        // puts values on both sides of 2^53 and 2^63. 9223372036854775807 is the largest signed
        // 64-bit integer; the entry after it no longer fits.
        static const char *const fixed[] = {
            "0", "-0", "1", "-1", "01", "-01", "00", "1.", ".5", "-.5", "1.5", "-0.0", "0.0", "2.5e0", "1e3",
            "1E+2", "1e-2", "1e", "1e+", "-", "+1", "9007199254740992", "9007199254740993", "-9007199254740993",
            "9223372036854775807", "9223372036854775808", "-9223372036854775808", "-9223372036854775809",
            "18446744073709551616", "123456789012345678901234567890", "1e20", "1e400", "-1e400", "1e-400",
            "4.9e-324", "1.7976931348623157e308", "0x10", "1.0e+00", "12345678901234567", "99999999999999999",
            "1023", "1024", "-1023", "922337203685477580.7", "3.0000000000000004"};
        if (chance(3)) {
            // A random integer of up to 20 digits.
            QString digits = QString::number(pick(1, 9));
            // The first digit is never 0, which would break the grammar. With up to 19 more, the
            // longest numbers have 20 digits and exceed the 19 of the 64-bit maximum.
            const int length = pick(0, 19);
            for (int i = 0; i < length; ++i)
                digits += QString::number(pick(0, 9));
            return chance(4) ? QLatin1Char('-') + digits : digits;
        }
        // The bound follows the table here. In tables with a written-out last index, such as 12
        // for the thirteen names in entry(), a new item is drawn only once that index is raised.
        return QString::fromLatin1(fixed[pick(0, int(std::size(fixed)) - 1)]);
    }

    QString string(int length)
    {
        QString out = QStringLiteral("\"");
        const int count = pick(0, length);
        for (int i = 0; i < count; ++i) {
            switch (pick(0, 11)) {
            case 0: {
                static const char *const escapes[] = {"\\\"", "\\\\", "\\/", "\\b", "\\f", "\\n", "\\r",
                                                      "\\t", "\\x", "\\a", "\\'", "\\ ", "\\0"};
                // The first eight are the short escapes JSON defines, the last five are not;
                // validate_data() has a row that expects such an unknown escape to be accepted.
                out += QString::fromLatin1(escapes[pick(0, 12)]);
                break;
            }
            case 1: {
                // \u escapes: plain, a surrogate pair, a lone half, broken hex.
                static const char *const escapes[] = {"\\u0041", "\\u00e9", "\\u97f3", "\\ud83d\\ude00",
                                                      "\\uD83D\\uDE00", "\\ud800", "\\udc00", "\\ud800x",
                                                      "\\u0000", "\\u12", "\\u12g4", "\\uFFFF", "\\u002F"};
                out += QString::fromLatin1(escapes[pick(0, 12)]);
                break;
            }
            case 2: {
                static const QChar wide[] = {QChar(0xe9), QChar(0x97f3), QChar(0xfeff), QChar(0x2028)};
                out += wide[pick(0, 3)];
                break;
            }
            case 3:
                // A character outside the basic plane, as a raw pair.
                out += QString::fromUtf8("\xF0\x9F\x98\x80");
                break;
            case 4:
                // A raw control character, which JSON forbids inside strings.
                out += chance(4) ? QChar(pick(0, 0x1f)) : QChar(QLatin1Char('a'));
                break;
            default:
                out += QChar(QLatin1Char("abc/d .-_0"[pick(0, 9)]));
                break;
            }
        }
        return out + QLatin1Char('"');
    }

    // Most replies stay whole; the others are cut off, lose or gain one
    // character, or carry something after the document.
    QString damage(QString text)
    {
        if (text.isEmpty())
            return text;
        // Four of twelve outcomes alter the text. The result may still be valid, for example when
        // only trailing white space is cut, so the writer makes no claim and reference() gives the
        // verdict.
        switch (pick(0, 11)) {
        case 0: return text.left(pick(0, text.size() - 1));
        case 1: return text.remove(pick(0, text.size() - 1), 1);
        case 2: {
            static const char structural[] = "{}[]\":,\\-.0e \"tn";
            return text.insert(pick(0, text.size()), QLatin1Char(structural[pick(0, int(sizeof structural) - 2)]));
        }
        case 3: {
            static const char *const tails[] = {"x", ",", "}", "{}", "0", " \t\n"};
            return text + QString::fromLatin1(tails[pick(0, 5)]);
        }
        default: return text;
        }
    }

    // All randomness comes from this one state. A draw added or removed anywhere shifts the
    // replies after it, so the later cases become different ones.
    std::mt19937 m_random;
};

// What the reader stands in for: Qt's parser, the "errno" check of
// validate(), then the documented conversion of the list's entries.
struct Outcome {
    // The defaults describe text that yields no reply object: not usable, errno -1, no entries.
    // reference() returns them unchanged for empty text, invalid JSON or an array at the top.
    bool usable = false;
    int errnoValue = -1;
    QVariantList entries;
};

QString numberText(const QJsonValue &value)
{
    // toVariant() gives a 64-bit integer where Qt kept one, and its digits are exact. Other
    // numbers are printed as a double without decimals, so 1e20 becomes 100000000000000000000.
    const QVariant v = value.toVariant();
    if (v.userType() == QMetaType::LongLong)
        return QString::number(v.toLongLong());
    return QString::number(value.toDouble(), 'f', 0);
}

QVariantMap referenceEntry(const QJsonObject &object, Shape shape)
{
    static const QStringList fileKeys = VaskListingReader::entryKeys();
    QVariantMap map;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Shape::Every takes each name, the other shapes only file keys. What is kept then depends
        // on the value's type: objects need Category or Every, arrays need Every, and null is
        // dropped.
        if (shape != Shape::Every && !fileKeys.contains(it.key()))
            continue;
        const QJsonValue v = it.value();
        switch (v.type()) {
        case QJsonValue::Bool: map.insert(it.key(), v.toBool() ? QStringLiteral("1") : QStringLiteral("0")); break;
        case QJsonValue::Double: map.insert(it.key(), numberText(v)); break;
        case QJsonValue::String: map.insert(it.key(), v.toString()); break;
        case QJsonValue::Object:
            if (shape != Shape::Directory)
                map.insert(it.key(), v.toObject().toVariantMap());
            break;
        case QJsonValue::Array:
            if (shape == Shape::Every)
                map.insert(it.key(), v.toArray().toVariantList());
            break;
        default: break;
        }
    }
    return map;
}

Outcome reference(const QString &text, Shape shape)
{
    Outcome out;
    if (text.isEmpty())
        return out;
    QJsonParseError error;
    QJsonDocument document;
    {
#ifdef OMBREL_LEAK_CHECKS
        // Qt 5.15's parser does not free what it had built of a document it
        // rejects; thousands of broken replies here are not leaks of ours.
        __lsan::ScopedDisabler qtParserLeaks;
#endif
        document = QJsonDocument::fromJson(text.toUtf8(), &error);
    }
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return out;
    const QJsonValue errnoValue = document.object().value(QLatin1String("errno"));
    // toInt(-1) also returns -1 for a number that is no whole int, such as 0.5 or 2147483648, so
    // neither can pass as zero.
    out.errnoValue = errnoValue.isDouble() ? errnoValue.toInt(-1) : -1;
    out.usable = out.errnoValue == 0;
    if (!out.usable)
        return out;
    struct Item {
        QVariantMap map;
        bool isDir;
        QString path;
    };
    QVector<Item> items;
    const QJsonArray list = document.object().value(QLatin1String("list")).toArray();
    for (const QJsonValue element : list) {
        const QVariantMap map = element.isObject() ? referenceEntry(element.toObject(), shape) : QVariantMap();
        // Reads the converted text, so true, 1 and "1" all mark a folder. An element that is no
        // object has an empty map, hence an empty path.
        items.append({map, map.value(QStringLiteral("isdir")).toString() == QLatin1String("1"),
                      map.value(QStringLiteral("path")).toString()});
    }
    if (shape == Shape::Directory) {
        // The sort has to be stable: entries with one path must keep the order of the reply,
        // because the loop below lets the last of them win.
        std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
            return a.isDir != b.isDir ? a.isDir : a.path < b.path;
        });
        QVector<Item> kept;
        for (int i = 0; i < items.size(); ++i) {
            // Skips an entry if the next one has the same kind and path. Sizes 1 and 2 under
            // "/m/b.mp3" leave the one with 2. A folder and a file of one path are both kept,
            // while files without a path merge into one.
            if (i + 1 < items.size() && items.at(i + 1).isDir == items.at(i).isDir
                && items.at(i + 1).path == items.at(i).path)
                continue;
            kept.append(items.at(i));
        }
        items = kept;
    }
    for (const Item &item : qAsConst(items))
        out.entries.append(item.map);
    return out;
}

// Equal values of the same types all the way down: 1 and 1.0, or -0.0 and
// 0.0, are different answers here.
QString difference(const QVariant &a, const QVariant &b, const QString &where)
{
    // Types are compared first because QVariant's own comparison may convert, and 1 and 1.0 would
    // count as equal. An empty result means no difference; otherwise the text names the first one
    // by its place, such as entries[2].thumbs.url1.
    if (a.userType() != b.userType())
        return QStringLiteral("%1: type %2, Qt's %3").arg(where, QLatin1String(a.typeName()), QLatin1String(b.typeName()));
    switch (a.userType()) {
    case QMetaType::QVariantMap: {
        const QVariantMap ma = a.toMap();
        const QVariantMap mb = b.toMap();
        if (ma.keys() != mb.keys())
            return QStringLiteral("%1: keys %2, Qt's %3")
                .arg(where, ma.keys().join(QLatin1Char(',')), mb.keys().join(QLatin1Char(',')));
        for (auto it = ma.begin(); it != ma.end(); ++it) {
            const QString d = difference(it.value(), mb.value(it.key()), where + QLatin1Char('.') + it.key());
            if (!d.isEmpty())
                return d;
        }
        return {};
    }
    case QMetaType::QVariantList: {
        const QVariantList la = a.toList();
        const QVariantList lb = b.toList();
        if (la.size() != lb.size())
            return QStringLiteral("%1: %2 elements, Qt's %3").arg(where).arg(la.size()).arg(lb.size());
        for (int i = 0; i < la.size(); ++i) {
            const QString d = difference(la.at(i), lb.at(i), QStringLiteral("%1[%2]").arg(where).arg(i));
            if (!d.isEmpty())
                return d;
        }
        return {};
    }
    case QMetaType::Double:
        // -0.0 == 0.0 is true for doubles, so the sign bit is compared as well.
        if (a.toDouble() == b.toDouble() && std::signbit(a.toDouble()) == std::signbit(b.toDouble()))
            return {};
        break;
    case QMetaType::Nullptr:
        return {};
    default:
        if (a == b)
            return {};
        break;
    }
    return QStringLiteral("%1: %2, Qt's %3").arg(where, a.toString(), b.toString());
}

} // namespace

void TstReplyReader::sameAsQtParser_data()
{
    QTest::addColumn<QString>("text");
    // A fixed seed: a failure names its case, and the same case comes back
    // on every run until it is fixed.
    ReplyWriter writer(20261215);
    // The round trip through UTF-8 matters when damage() splits a raw surrogate pair: the lone
    // half has no UTF-8 form and is replaced, so the reader and Qt's parser are given text that
    // survives encoding.
    for (int i = 0; i < 4000; ++i) {
        // As the program holds a reply: text decoded from UTF-8.
        QTest::addRow("generated %d", i) << QString::fromUtf8(writer.reply().toUtf8());
    }
}

void TstReplyReader::sameAsQtParser()
{
    QFETCH(QString, text);
    for (const Shape shape : {Shape::Directory, Shape::Category, Shape::Every}) {
        const Outcome expected = reference(text, shape);
        QVariantList entries;
        // Starts at -2, not at the -1 that stands for no usable number, so a reader that fails to
        // write the value is caught.
        int errnoValue = -2;
        const bool usable = VaskReplyReader::readList(text, QLatin1String("list"), shape, &entries, "test", &errnoValue);
        const QString shown = text.size() > 400 ? text.left(200) + QStringLiteral(" ... ") + text.right(200) : text;
        QVERIFY2(usable == expected.usable, qPrintable(QStringLiteral("usable %1, Qt's %2: %3")
                                                           .arg(usable).arg(expected.usable).arg(shown)));
        // Checked for rejected replies too: the reader must report the service's own error number,
        // such as -6, and not just refuse.
        QVERIFY2(errnoValue == expected.errnoValue, qPrintable(QStringLiteral("errno %1, Qt's %2: %3")
                                                                   .arg(errnoValue).arg(expected.errnoValue).arg(shown)));
        // For a rejected reply the expected list is empty, so entries read before the fault was
        // found must not be left behind.
        const QString d = difference(entries, expected.entries, QStringLiteral("entries"));
        QVERIFY2(d.isEmpty(), qPrintable(QStringLiteral("shape %1, %2: %3").arg(int(shape)).arg(d, shown)));
    }
}

QTEST_APPLESS_MAIN(TstReplyReader)
#include "tst_replyreader.moc"
