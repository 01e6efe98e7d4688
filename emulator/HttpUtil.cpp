/*
 * Turns raw request text into values and values back into text: queries and forms, cookies, Range
 * headers, percent encoding, JSON and random tokens. The functions keep no state between calls.
 * Parsers split the raw text first and decode the pieces afterwards, and malformed input yields a
 * fallback result instead of an error.
 */
#include "emulator/HttpUtil.h"

#include <QJsonDocument>
#include <QRandomGenerator>

namespace HttpUtil {

namespace {
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string trimmed(const std::string &s)
{
    const auto begin = s.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return std::string();
    const auto end = s.find_last_not_of(" \t");
    return s.substr(begin, end - begin + 1);
}

// Accepts plain digits only, with no sign or blanks. The limit of 19 digits rules out overflow,
// since 9999999999999999999 still fits into 64 bits. On failure *out keeps its old value.
bool parseUnsigned(const std::string &text, std::uint64_t *out)
{
    if (text.empty() || text.size() > 19)
        return false;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + std::uint64_t(c - '0');
    }
    *out = v;
    return true;
}
} // namespace

// Collects bytes first and converts them from UTF-8 at the end, so a character spread over several
// escapes, such as "%C3%A9", comes out whole. A "%" without two hex digits after it stays as it
// is: "100%" is unchanged.
QString decodeComponent(const std::string &text, bool plusAsSpace)
{
    QByteArray out;
    out.reserve(int(text.size()));
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.append(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.append(plusAsSpace && c == '+' ? ' ' : c);
    }
    // With the length: a NUL byte stays in the text (and paths holding one are refused).
    return QString::fromUtf8(out.constData(), out.size());
}

// Keeps order and duplicates. Splitting before decoding lets "%26" stand for "&" inside a value.
// "a=1&&b" gives ("a", "1") and ("b", ""), and "k=x=y" gives ("k", "x=y") because only the first
// "=" separates.
ParamList parseParams(const std::string &text)
{
    ParamList params;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t amp = text.find('&', pos);
        if (amp == std::string::npos)
            amp = text.size();
        const std::string item = text.substr(pos, amp - pos);
        if (!item.empty()) {
            const std::size_t eq = item.find('=');
            if (eq == std::string::npos)
                params.append({decodeComponent(item), QString()});
            else
                params.append({decodeComponent(item.substr(0, eq)), decodeComponent(item.substr(eq + 1))});
        }
        // When no "&" is left this moves past the end of the text, which is what stops the loop.
        pos = amp + 1;
    }
    return params;
}

// The first of several equal names wins.
QString value(const ParamList &params, const QString &name, const QString &fallback)
{
    for (const auto &p : params) {
        if (p.first == name)
            return p.second;
    }
    return fallback;
}

// Tells an empty parameter from an absent one, which value() alone may not show. login() needs
// this for fields that may be blank.
bool contains(const ParamList &params, const QString &name)
{
    for (const auto &p : params) {
        if (p.first == name)
            return true;
    }
    return false;
}

std::string queryOf(const std::string &target)
{
    const std::size_t q = target.find('?');
    return q == std::string::npos ? std::string() : target.substr(q + 1);
}

std::string percentEncode(const QString &text)
{
    static const char digits[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    std::string out;
    for (char ch : utf8) {
        // char may be signed, and a negative byte would give a negative index into digits below.
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

QMap<QString, QString> parseCookieHeader(const std::string &header)
{
    QMap<QString, QString> cookies;
    std::size_t pos = 0;
    while (pos < header.size()) {
        std::size_t semi = header.find(';', pos);
        if (semi == std::string::npos)
            semi = header.size();
        const std::string item = trimmed(header.substr(pos, semi - pos));
        const std::size_t eq = item.find('=');
        // Pieces without "=" or without a name are skipped. Values are not percent-decoded, and a
        // later cookie of the same name replaces an earlier one.
        if (eq != std::string::npos && eq > 0)
            cookies.insert(QString::fromUtf8(item.substr(0, eq).c_str()), QString::fromUtf8(item.substr(eq + 1).c_str()));
        pos = semi + 1;
    }
    return cookies;
}

// Resolves the header against a body of the given size; first and last are both inclusive. With
// size 1000, "bytes=0-499" gives 0 to 499, "bytes=-200" gives 800 to 999, "bytes=900-5000" is cut
// to 900 to 999, and "bytes=1000-" is unsatisfiable. Other units, lists of ranges and malformed
// numbers are marked Ignored.
ByteRange parseRange(const std::string &header, std::uint64_t size)
{
    ByteRange range;
    const std::string h = trimmed(header);
    if (h.empty())
        return range;
    if (h.compare(0, 6, "bytes=") != 0) {
        range.kind = ByteRange::Ignored;
        return range;
    }
    const std::string rangeText = trimmed(h.substr(6));
    if (rangeText.find(',') != std::string::npos) {
        range.kind = ByteRange::Ignored;
        return range;
    }
    const std::size_t dash = rangeText.find('-');
    if (dash == std::string::npos) {
        range.kind = ByteRange::Ignored;
        return range;
    }
    const std::string a = trimmed(rangeText.substr(0, dash));
    const std::string b = trimmed(rangeText.substr(dash + 1));
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    if (a.empty()) {
        // Suffix form "-n": the last n bytes.
        std::uint64_t n = 0;
        if (!parseUnsigned(b, &n)) {
            range.kind = ByteRange::Ignored;
            return range;
        }
        // Also keeps size - 1 below from wrapping around when the body is empty.
        if (n == 0 || size == 0) {
            range.kind = ByteRange::Unsatisfiable;
            return range;
        }
        range.kind = ByteRange::Satisfiable;
        range.first = n >= size ? 0 : size - n;
        range.last = size - 1;
        return range;
    }
    if (!parseUnsigned(a, &first) || (!b.empty() && !parseUnsigned(b, &last))) {
        range.kind = ByteRange::Ignored;
        return range;
    }
    if (b.empty())
        last = size == 0 ? 0 : size - 1;
    // An empty body always ends here, because any first is at least 0. So does a reversed range
    // such as "5-2".
    if (first >= size || last < first) {
        range.kind = ByteRange::Unsatisfiable;
        return range;
    }
    range.kind = ByteRange::Satisfiable;
    range.first = first;
    range.last = last >= size ? size - 1 : last;
    return range;
}

std::string toJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

std::string toJson(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString();
}

// Draws from the system's random source. The bounds 16 and 62 equal the lengths of the two
// alphabets, so the closing zero byte is never picked; change them together.
QString randomToken(int length, bool hex)
{
    static const char alnum[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static const char hexDigits[] = "0123456789abcdef";
    QString out;
    out.reserve(length);
    auto *rng = QRandomGenerator::system();
    for (int i = 0; i < length; ++i) {
        if (hex)
            out.append(QLatin1Char(hexDigits[rng->bounded(16)]));
        else
            out.append(QLatin1Char(alnum[rng->bounded(62)]));
    }
    return out;
}

} // namespace HttpUtil
