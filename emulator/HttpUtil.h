#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <cstdint>
#include <string>

// Small pieces of HTTP the handlers share: query and form decoding, the Cookie
// header, byte ranges and JSON bodies. Kept free of the server library so the
// parsing can be tested on its own.
namespace HttpUtil {

using ParamList = QList<QPair<QString, QString>>;

// Percent-decoding of one query or form component; with `plusAsSpace` a "+"
// stands for a blank (form encoding). Invalid escapes are kept as written.
QString decodeComponent(const std::string &text, bool plusAsSpace = true);

// "a=1&b=2&flag" in order; an item without "=" has an empty value.
ParamList parseParams(const std::string &text);
QString value(const ParamList &params, const QString &name, const QString &fallback = QString());
bool contains(const ParamList &params, const QString &name);

// The part of a request target after "?", empty when there is none.
std::string queryOf(const std::string &target);

// Every byte except ASCII letters, digits and "-._~" as %XX.
std::string percentEncode(const QString &text);

// Cookie header "a=1; b=2" (blanks after ";" optional) as name -> value.
QMap<QString, QString> parseCookieHeader(const std::string &header);

struct ByteRange {
    enum Kind {
        None,          // no Range header: the whole body
        Satisfiable,   // [first, last], both inside the body
        Unsatisfiable, // answer 416
        Ignored        // a form we do not serve (several ranges): the whole body
    };
    Kind kind = None;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

// Reads a "bytes=..." header against a body of `size` bytes. The end of a range
// past the body is clipped; a start past it is unsatisfiable.
ByteRange parseRange(const std::string &header, std::uint64_t size);

std::string toJson(const QJsonObject &object);
std::string toJson(const QJsonArray &array);

// Random text from [A-Za-z0-9] (or lower-case hex when `hex`).
QString randomToken(int length, bool hex = false);

} // namespace HttpUtil
