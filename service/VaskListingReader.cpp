#include "service/VaskListingReader.h"

#include <QVector>

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

#include "service/VaskFileObjectKeys.h"

namespace {

// The file entry keys an entry keeps. The list's length is a compile-time
// fact: the table of an entry's values and the set of members present are
// sized by it, so a key added here can never fall outside either.
constexpr const QString *kEntryKeys[] = {
    &VASK_FILE_KEY_SIZE, &VASK_FILE_KEY_CATEGORY, &VASK_FILE_KEY_UNLIST, &VASK_FILE_KEY_IS_DIR,
    &VASK_FILE_KEY_DIR_EMPTY, &VASK_FILE_KEY_EMPTY, &VASK_FILE_KEY_FS_ID,
    &VASK_FILE_KEY_SERVER_MTIME, &VASK_FILE_KEY_OPER_ID, &VASK_FILE_KEY_SERVER_CTIME,
    &VASK_FILE_KEY_LOCAL_MTIME, &VASK_FILE_KEY_MD5, &VASK_FILE_KEY_PATH,
    &VASK_FILE_KEY_LOCAL_CTIME, &VASK_FILE_KEY_SERVER_FILENAME, &VASK_FILE_KEY_OBJECT_KEY,
    &VASK_FILE_KEY_THUBMS, &VASK_FILE_KEY_THUBMS_ICON, &VASK_FILE_KEY_THUBMS_SMALL,
    &VASK_FILE_KEY_THUBMS_MIDDLE, &VASK_FILE_KEY_THUBMS_LARGE, &VASK_FILE_KEY_LEFTTIME};
constexpr std::size_t kEntryKeyCount = std::size(kEntryKeys);

// The file entry keys in ascending order: an entry's converted members are
// appended to its map in this order, each landing at the map's end.
struct KnownKeys {
    QVector<QString> keys;
    int path = -1;
    int isDir = -1;
};

const KnownKeys &knownKeys()
{
    static const KnownKeys known = [] {
        KnownKeys k;
        for (const QString *key : kEntryKeys)
            k.keys.append(*key);
        std::sort(k.keys.begin(), k.keys.end());
        k.path = int(k.keys.indexOf(VASK_FILE_KEY_PATH));
        k.isDir = int(k.keys.indexOf(VASK_FILE_KEY_IS_DIR));
        return k;
    }();
    return known;
}

int knownKeyIndex(QStringView key)
{
    const QVector<QString> &keys = knownKeys().keys;
    int low = 0;
    int high = keys.size() - 1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        const int c = QStringView(keys.at(mid)).compare(key);
        if (c == 0)
            return mid;
        if (c < 0)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return -1;
}

// "0" ... "1023" made once: most numbers of an entry are small flags and
// categories, and sharing their text saves an allocation each.
const QString &smallNumberText(int n)
{
    static const QVector<QString> texts = [] {
        QVector<QString> t;
        t.reserve(1024);
        for (int i = 0; i < 1024; ++i)
            t.append(QString::number(i));
        return t;
    }();
    return texts.at(n);
}

constexpr double kTwoPow63 = 9223372036854775808.0;

} // namespace

VaskListingReader::VaskListingReader(const QString &text)
    : m_begin(text.constData())
    , m_p(m_begin)
    , m_end(m_begin + text.size())
{
}

QString VaskListingReader::errorString() const
{
    return m_error;
}

QStringList VaskListingReader::entryKeys()
{
    return knownKeys().keys.toList();
}

QString VaskListingReader::Text::mapKey() const
{
    // The byte order mark that names keep for lookups (see readString()) is
    // gone once a document turns its names into text.
    if (!escaped && !view.isEmpty() && view.front().unicode() == 0xfeff)
        return view.mid(1).toString();
    return toString();
}

bool VaskListingReader::fail(const char *what)
{
    if (m_error.isEmpty())
        m_error = QStringLiteral("%1 at offset %2").arg(QLatin1String(what)).arg(m_p - m_begin);
    return false;
}

void VaskListingReader::skipSpace()
{
    while (m_p < m_end) {
        const ushort c = m_p->unicode();
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            break;
        ++m_p;
    }
}

bool VaskListingReader::at(char c) const
{
    return m_p < m_end && m_p->unicode() == ushort(c);
}

bool VaskListingReader::enter()
{
    if (++m_depth > 1024)
        return fail("too deeply nested document");
    return true;
}

bool VaskListingReader::literal(const char *word)
{
    const QChar *p = m_p;
    for (const char *w = word; *w; ++w, ++p) {
        if (p >= m_end || p->unicode() != ushort(*w))
            return fail("illegal value");
    }
    m_p = p;
    return true;
}

bool VaskListingReader::readString(Text *out, bool name)
{
    ++m_p;   // the opening quote
    const QChar *start = m_p;
    while (m_p < m_end) {
        const ushort c = m_p->unicode();
        if (c == '"') {
            out->view = QStringView(start, m_p - start);
            // Qt's parser keeps a string without escapes as UTF-8 and decodes
            // it with QString::fromUtf8(), which drops a leading byte order
            // mark: values must be the same as a document's. Member names are
            // looked up in a document as sent, so they keep it.
            if (!name && !out->view.isEmpty() && out->view.front().unicode() == 0xfeff)
                out->view = out->view.mid(1);
            out->escaped = false;
            ++m_p;
            return true;
        }
        if (c == '\\')
            break;
        ++m_p;
    }
    if (m_p >= m_end)
        return fail("unterminated string");

    QString decoded(start, int(m_p - start));
    while (m_p < m_end) {
        const QChar ch = *m_p;
        if (ch.unicode() == '"') {
            ++m_p;
            out->decoded = decoded;
            out->escaped = true;
            return true;
        }
        if (ch.unicode() != '\\') {
            decoded.append(ch);
            ++m_p;
            continue;
        }
        if (++m_p >= m_end)
            break;
        const ushort e = m_p->unicode();
        ++m_p;
        switch (e) {
        case 'b': decoded.append(QChar(0x08)); break;
        case 'f': decoded.append(QChar(0x0c)); break;
        case 'n': decoded.append(QChar(0x0a)); break;
        case 'r': decoded.append(QChar(0x0d)); break;
        case 't': decoded.append(QChar(0x09)); break;
        case 'u': {
            if (m_end - m_p < 4)
                return fail("illegal escape sequence");
            ushort code = 0;
            for (int i = 0; i < 4; ++i, ++m_p) {
                const ushort h = m_p->unicode();
                code <<= 4;
                if (h >= '0' && h <= '9')
                    code |= h - '0';
                else if (h >= 'a' && h <= 'f')
                    code |= h - 'a' + 10;
                else if (h >= 'A' && h <= 'F')
                    code |= h - 'A' + 10;
                else
                    return fail("illegal escape sequence");
            }
            decoded.append(QChar(code));
            break;
        }
        default:
            // '"', '\\', '/' and, as QJsonDocument allows, any other character.
            decoded.append(QChar(e));
            break;
        }
    }
    return fail("unterminated string");
}

bool VaskListingReader::readNumber(Number *out)
{
    const QChar *start = m_p;
    const auto digits = [this] {
        const QChar *from = m_p;
        while (m_p < m_end && m_p->unicode() >= '0' && m_p->unicode() <= '9')
            ++m_p;
        return m_p - from;
    };
    if (at('-'))
        ++m_p;
    qsizetype intDigits = 0;
    if (at('0')) {
        ++m_p;   // no leading zeros: "01" ends the number after the 0
        intDigits = 1;
    } else {
        intDigits = digits();
    }
    bool integerLiteral = true;
    qsizetype fracDigits = 0;
    if (at('.')) {
        ++m_p;
        fracDigits = digits();
        integerLiteral = false;
    }
    if (intDigits == 0 && fracDigits == 0)
        return fail("illegal number");
    if (at('e') || at('E')) {
        ++m_p;
        if (at('+') || at('-'))
            ++m_p;
        if (digits() == 0)
            return fail("illegal number");
        integerLiteral = false;
    }
    out->literal = QStringView(start, m_p - start);
    out->integerLiteral = integerLiteral;
    return true;
}

// Generic value of a number, as QJsonValue::toVariant() gives it: integral
// values that fit 64 bits as qlonglong, others as double.
bool VaskListingReader::numberValue(const Number &number, QVariant *out)
{
    const QString raw = QString::fromRawData(number.literal.data(), int(number.literal.size()));
    bool ok = false;
    if (number.integerLiteral) {
        const qlonglong n = raw.toLongLong(&ok);
        if (ok) {
            *out = n;
            return true;
        }
    }
    const double d = raw.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return fail("illegal number");
    if (d == std::floor(d) && d >= -kTwoPow63 && d < kTwoPow63)
        *out = qlonglong(d);
    else
        *out = d;
    return true;
}

// A number's text for an entry: fixed notation without fraction digits.
bool VaskListingReader::numberText(const Number &number, QString *out)
{
    const QStringView lit = number.literal;
    if (number.integerLiteral && lit.size() <= 18) {
        // Fits 64 bits for sure: the literal itself is the text (JSON allows
        // no leading zeros), except "-0", which is 0.
        const bool negative = lit.front() == QLatin1Char('-');
        qint64 n = 0;
        for (const QChar c : lit.mid(negative ? 1 : 0))
            n = n * 10 + (c.unicode() - '0');
        if (n < 1024 && !(negative && n != 0)) {
            *out = smallNumberText(int(n));
        } else {
            // Times often repeat within an entry (server and local times).
            if (lit != QStringView(m_lastNumberText))
                m_lastNumberText = lit.toString();
            *out = m_lastNumberText;
        }
        return true;
    }
    QVariant value;
    if (!numberValue(number, &value))
        return false;
    if (value.userType() == QMetaType::LongLong)
        *out = QString::number(value.toLongLong());
    else
        *out = QString::number(value.toDouble(), 'f', 0);
    return true;
}

// Walks the object at '{': `member(key)` is called with the position at the
// member's value and consumes it. The one place object syntax is read.
template <class Member>
bool VaskListingReader::readObject(Member member)
{
    if (!enter())
        return false;
    ++m_p;
    skipSpace();
    if (at('}')) {
        ++m_p;
        --m_depth;
        return true;
    }
    for (;;) {
        if (!at('"'))
            return fail("unterminated object");
        Text key;
        if (!readString(&key, true))
            return false;
        skipSpace();
        if (!at(':'))
            return fail("missing name separator");
        ++m_p;
        skipSpace();
        if (!member(key))
            return false;
        skipSpace();
        if (at(',')) {
            ++m_p;
            skipSpace();
            continue;
        }
        if (at('}')) {
            ++m_p;
            --m_depth;
            return true;
        }
        return fail("unterminated object");
    }
}

// Walks the array at '[': `element()` is called with the position at each
// element and consumes it. The one place array syntax is read.
template <class Element>
bool VaskListingReader::readArray(Element element)
{
    if (!enter())
        return false;
    ++m_p;
    skipSpace();
    if (at(']')) {
        ++m_p;
        --m_depth;
        return true;
    }
    for (;;) {
        if (!element())
            return false;
        skipSpace();
        if (at(',')) {
            ++m_p;
            skipSpace();
            if (at(']'))
                return fail("object is missing after a comma");
            continue;
        }
        if (at(']')) {
            ++m_p;
            --m_depth;
            return true;
        }
        return fail("unterminated array");
    }
}

bool VaskListingReader::skipValue()
{
    if (m_p >= m_end)
        return fail("illegal value");
    switch (m_p->unicode()) {
    case '"': {
        Text t;
        return readString(&t);
    }
    case 't': return literal("true");
    case 'f': return literal("false");
    case 'n': return literal("null");
    case '{':
        return readObject([this](const Text &) { return skipValue(); });
    case '[':
        return readArray([this] { return skipValue(); });
    default: {
        Number n;
        if (!readNumber(&n))
            return false;
        QVariant v;
        return numberValue(n, &v);
    }
    }
}

// The standard JSON-to-variant conversion, for nested objects and arrays.
bool VaskListingReader::readGeneric(QVariant *out)
{
    if (m_p >= m_end)
        return fail("illegal value");
    switch (m_p->unicode()) {
    case '"': {
        Text t;
        if (!readString(&t))
            return false;
        *out = t.toString();
        return true;
    }
    case 't':
        *out = true;
        return literal("true");
    case 'f':
        *out = false;
        return literal("false");
    case 'n':
        *out = QVariant::fromValue(nullptr);
        return literal("null");
    case '{': {
        QVariantMap map;
        if (!readObject([this, &map](const Text &key) {
                QVariant value;
                if (!readGeneric(&value))
                    return false;
                map.insert(key.mapKey(), value);
                return true;
            }))
            return false;
        *out = map;
        return true;
    }
    case '[': {
        QVariantList list;
        if (!readArray([this, &list] {
                QVariant value;
                if (!readGeneric(&value))
                    return false;
                list.append(value);
                return true;
            }))
            return false;
        *out = list;
        return true;
    }
    default: {
        Number n;
        return readNumber(&n) && numberValue(n, out);
    }
    }
}

// One member of an entry by the conversion table: booleans "1"/"0", numbers as
// text, strings as they are, objects and arrays only where the shape keeps
// them, null left out (*present false).
bool VaskListingReader::readMember(Shape shape, QVariant *out, bool *present)
{
    *present = true;
    if (m_p >= m_end)
        return fail("illegal value");
    switch (m_p->unicode()) {
    case '"': {
        Text t;
        if (!readString(&t))
            return false;
        *out = t.toString();
        return true;
    }
    case 't':
        *out = smallNumberText(1);
        return literal("true");
    case 'f':
        *out = smallNumberText(0);
        return literal("false");
    case 'n':
        *present = false;
        return literal("null");
    case '{':
        if (shape == Shape::Directory) {
            *present = false;
            return skipValue();
        }
        return readGeneric(out);
    case '[':
        if (shape != Shape::Every) {
            *present = false;
            return skipValue();
        }
        return readGeneric(out);
    default: {
        Number n;
        QString text;
        if (!readNumber(&n) || !numberText(n, &text))
            return false;
        *out = text;
        return true;
    }
    }
}

bool VaskListingReader::readEntry(Shape shape, QVariantMap *map)
{
    if (!at('{'))
        return skipValue();   // not an object: an empty map
    const KnownKeys &known = knownKeys();
    std::array<QVariant, kEntryKeyCount> values;
    std::bitset<kEntryKeyCount> present;
    const bool read = readObject([&](const Text &key) {
        if (shape == Shape::Every) {
            QVariant value;
            bool present = false;
            if (!readMember(shape, &value, &present))
                return false;
            const int index = knownKeyIndex(key.text());
            const QString name = index >= 0 ? known.keys.at(index) : key.mapKey();
            // A later member of the same name replaces the earlier one.
            if (present)
                map->insert(name, value);
            else
                map->remove(name);
            return true;
        }
        const int index = knownKeyIndex(key.text());
        if (index < 0)
            return skipValue();
        bool kept = false;
        if (!readMember(shape, &values[std::size_t(index)], &kept))
            return false;
        present.set(std::size_t(index), kept);
        return true;
    });
    if (!read)
        return false;
    for (std::size_t i = 0; i < kEntryKeyCount; ++i) {
        if (present.test(i))
            map->insert(map->cend(), known.keys.at(int(i)), std::move(values[i]));
    }
    return true;
}

bool VaskListingReader::readEntries(Shape shape, QVariantList *entries)
{
    std::vector<DirItem> items;
    const KnownKeys &known = knownKeys();
    const bool read = readArray([&] {
        QVariantMap map;
        if (!readEntry(shape, &map))
            return false;
        if (shape == Shape::Directory) {
            DirItem item;
            item.path = map.value(known.keys.at(known.path)).toString();
            item.isDir = map.value(known.keys.at(known.isDir)).toString() == QLatin1String("1");
            item.sequence = int(items.size());
            item.map = std::move(map);
            items.push_back(std::move(item));
        } else {
            entries->append(map);
        }
        return true;
    });
    if (!read)
        return false;

    if (shape == Shape::Directory) {
        // Directories first, then files, each by path in UTF-16 order; of two
        // entries with the same path (and kind) the later one stays.
        std::sort(items.begin(), items.end(), [](const DirItem &a, const DirItem &b) {
            if (a.isDir != b.isDir)
                return a.isDir;
            const int c = QStringView(a.path).compare(QStringView(b.path));
            return c != 0 ? c < 0 : a.sequence < b.sequence;
        });
        entries->reserve(int(items.size()));
        for (size_t i = 0; i < items.size(); ++i) {
            const DirItem &item = items[i];
            if (i + 1 < items.size() && items[i + 1].isDir == item.isDir && items[i + 1].path == item.path)
                continue;
            entries->append(item.map);
        }
    }
    return true;
}

bool VaskListingReader::read(QLatin1String member, Shape shape, int *errnoValue, QVariantList *entries)
{
    *errnoValue = -1;
    entries->clear();
    skipSpace();
    if (at('[')) {
        // Well-formed but not an object: no error number.
        if (!skipValue())
            return false;
    } else if (at('{')) {
        const bool read = readObject([&](const Text &key) {
            const QStringView name = key.text();
            if (name == member) {
                // The last member of that name counts, as in a JSON object.
                entries->clear();
                return at('[') ? readEntries(shape, entries) : skipValue();
            }
            if (name != QLatin1String("errno"))
                return skipValue();
            *errnoValue = -1;
            if (at('"') || at('{') || at('[') || at('t') || at('f') || at('n'))
                return skipValue();
            Number n;
            QVariant value;
            if (!readNumber(&n) || !numberValue(n, &value))
                return false;
            // As QJsonValue::toInt(-1): integral values in int range only.
            const double d = value.toDouble();
            if (d == std::floor(d) && d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max())
                *errnoValue = int(d);
            return true;
        });
        if (!read)
            return false;
    } else {
        return fail("illegal value");
    }
    skipSpace();
    if (m_p != m_end)
        return fail("garbage at the end of the document");
    return true;
}
