#pragma once

#include <QJsonObject>
#include <QLatin1String>
#include <QString>
#include <QVariantList>

#include "service/VaskListingReader.h"

// Reads the service's JSON replies: the one validation every feature applies
// (parse, then "errno" 0) and the one conversion of list entries into the maps
// handed to QML. Every list goes through readList(): folder and category
// listings, the recycle bin, search results and share records, so integral
// numbers are exact in all of them (an fs_id above 2^53 must come back as the
// identifier the service sent, not its nearest double).
class VaskReplyReader
{
public:
    using Shape = VaskListingReader::Shape;

    // The top-level object of a reply whose "errno" is the number 0. Anything
    // else (empty text, not JSON, not an object, "errno" missing, not a number
    // or not 0) gives false and a debug line naming `caller`; with
    // `withErrorText` that line also carries the reply's "err_msg".
    static bool validate(const QString &text, QJsonObject *object, const char *caller, bool withErrorText = false);

    // Validates a list reply exactly as validate() does and converts the
    // entries of its array member `member` (none when it is missing or not an
    // array; an element that is not an object gives an empty map): booleans
    // "1"/"0", numbers their decimal text in fixed notation without fraction
    // (integers exact), strings as they are, objects and arrays only where the
    // shape keeps them, nulls left out. False for an unusable reply; then
    // `errnoOut`, when given, holds the reply's "errno" (-1 when the text is
    // not JSON or has none), so that a caller can tell what the service said.
    static bool readList(const QString &text, QLatin1String member, Shape shape, QVariantList *entries,
                         const char *caller, int *errnoOut = nullptr);
};
