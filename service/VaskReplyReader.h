#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// Reads the service's JSON replies: the one validation every feature applies
// (parse, then "errno" 0) and the one conversion of list entries into the maps
// handed to QML. Every list goes through entries(): directory and category
// listings, the recycle bin, search results and share records, so integral
// numbers are exact in all of them (an fs_id above 2^53 must come back as the
// identifier the service sent, not its nearest double).
class VaskReplyReader
{
public:
    // Which members of an entry are kept, and how.
    enum class Shape {
        Directory, // the file entry keys only; nested objects and arrays left out; directories first, by path
        Category,  // the file entry keys only; nested objects as maps, arrays left out
        Every,     // every member; nested objects as maps, arrays as arrays
    };

    // The top-level object of a reply whose "errno" is the number 0. Anything
    // else (empty text, not JSON, not an object, "errno" missing, not a number
    // or not 0) gives false and a debug line naming `caller`; with
    // `withErrorText` that line also carries the reply's "err_msg".
    static bool validate(const QString &text, QJsonObject *object, const char *caller, bool withErrorText = false);

    // The array member `member` of a validated reply as a list of entry maps
    // (an empty list when it is missing or not an array; an element that is
    // not an object gives an empty map).
    static QVariantList entries(const QJsonObject &reply, QLatin1String member, Shape shape);

    // One member by the conversion rules: booleans "1"/"0", numbers their
    // decimal text in fixed notation without fraction (integers exact), strings
    // as they are, objects and arrays only where the shape keeps them. False
    // when the member is left out (null, or a kind the shape drops).
    static bool convert(const QJsonValue &value, Shape shape, QVariant *out);
    static QString numberText(const QJsonValue &number);
};
