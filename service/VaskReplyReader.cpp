/*
 * Turns reply text into usable data or a plain failure by two routes: validate() builds a whole
 * QJsonDocument, while readList() hands the text to VaskListingReader. Both reset their output
 * first and leave it filled only when errno is 0, so a caller that ignores the result finds
 * nothing in it.
 */
#include "service/VaskReplyReader.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include "service/ServiceLogging.h"

bool VaskReplyReader::validate(const QString &text, QJsonObject *object, const char *caller, bool withErrorText)
{
    *object = QJsonObject();
    if (text.isEmpty())
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCDebug(lcService) << caller << "Parse json error => " << error.errorString();
        return false;
    }
    const QJsonObject top = document.object();
    const QJsonValue errnoValue = top.value(QLatin1String("errno"));
    // toInt(-1) also gives -1 for a number that is not whole, so an errno of 0.5 is refused
    // instead of being cut to 0.
    const int number = errnoValue.isDouble() ? errnoValue.toInt(-1) : -1;
    if (number != 0 || !document.isObject()) {
        if (withErrorText)
            qCDebug(lcService) << caller << "Error number " << number << " text "
                               << top.value(QLatin1String("err_msg")).toString();
        else
            qCDebug(lcService) << caller << "Error number " << number;
        return false;
    }
    *object = top;
    return true;
}

bool VaskReplyReader::readList(const QString &text, QLatin1String member, Shape shape, QVariantList *entries,
                               const char *caller, int *errnoOut)
{
    entries->clear();
    if (errnoOut)
        *errnoOut = -1;
    if (text.isEmpty())
        return false;
    // One pass over the text: a 10,000-entry folder is read in about the time
    // Qt takes to parse it into a document, which would then still need
    // converting.
    VaskListingReader reader(text);
    // Starts at -1 so that a reply in which no errno is found fails the zero check below.
    int errnoValue = -1;
    if (!reader.read(member, shape, &errnoValue, entries)) {
        qCDebug(lcService) << caller << "Parse json error => " << reader.errorString();
        // Drops whatever was added before the reader failed.
        entries->clear();
        return false;
    }
    // Handed out before the zero check, so a reply with errno 2 returns false but still gives the
    // caller the 2.
    if (errnoOut)
        *errnoOut = errnoValue;
    if (errnoValue != 0) {
        qCDebug(lcService) << caller << "Error number " << errnoValue;
        entries->clear();
        return false;
    }
    return true;
}
