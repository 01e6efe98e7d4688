#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// Reads a list reply (folder, category, recycle bin, search results, share
// records) in one pass: checks it is well-formed JSON, reads its
// "errno" and converts the entries of the wanted array member straight into
// the maps handed to QML. It accepts and rejects what QJsonDocument does
// (including its leniencies: "1.", ".5", unknown escapes) and converts values
// the same way, so a reply is usable here exactly when VaskReplyReader::validate()
// accepts it; it only skips building a document that would be thrown away.
class VaskListingReader
{
public:
    // Which members of an entry are kept, and how.
    enum class Shape {
        Directory, // the file entry keys only; nested objects and arrays left out; folders first, by path
        Category,  // the file entry keys only; nested objects as maps, arrays left out
        Every,     // every member; nested objects as maps, arrays as arrays
    };

    explicit VaskListingReader(const QString &text);

    // Reads the whole reply: its "errno" (-1 when missing or not a whole
    // number) and the entries of the array member `member`. False, with
    // errorString(), when the text is not well-formed JSON.
    bool read(QLatin1String member, Shape shape, int *errnoValue, QVariantList *entries);
    QString errorString() const;

    // The file entry keys that the Directory and Category shapes keep.
    static QStringList entryKeys();

private:
    struct Text {
        QStringView view;   // into the reply when no escape was found
        QString decoded;    // else the decoded text
        bool escaped = false;
        QStringView text() const { return escaped ? QStringView(decoded) : view; }
        QString toString() const { return escaped ? decoded : view.toString(); }
        // A member name as a map key, as QJsonObject::toVariantMap() gives it.
        QString mapKey() const;
    };
    struct Number {
        QStringView literal;
        bool integerLiteral = true;
    };
    struct DirItem {
        QString path;
        bool isDir = false;
        int sequence = 0;
        QVariantMap map;
    };

    bool fail(const char *what);
    void skipSpace();
    bool at(char c) const;
    bool literal(const char *word);
    bool readString(Text *out, bool name = false);
    bool readNumber(Number *out);
    bool numberValue(const Number &number, QVariant *out);
    bool numberText(const Number &number, QString *out);
    template <class Member>
    bool readObject(Member member);
    template <class Element>
    bool readArray(Element element);
    bool skipValue();
    bool readGeneric(QVariant *out);
    bool readMember(Shape shape, QVariant *out, bool *present);
    bool readEntry(Shape shape, QVariantMap *map);
    bool readEntries(Shape shape, QVariantList *entries);
    bool enter();

    const QChar *m_begin;
    const QChar *m_p;
    const QChar *m_end;
    int m_depth = 0;
    QString m_error;
    QString m_lastNumberText;
};
