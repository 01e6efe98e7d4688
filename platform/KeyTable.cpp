/*
 * Walks the meta-object once the element is complete and gives empty string properties their own
 * names.
 */
#include "platform/KeyTable.h"

#include <QMetaProperty>

KeyTable::KeyTable(QObject *parent)
    : QObject(parent)
{
}

void KeyTable::componentComplete()
{
    const QMetaObject *mo = metaObject();
    // Starting past KeyTable's own count skips inherited properties such as objectName.
    for (int i = KeyTable::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i) {
        const QMetaProperty property = mo->property(i);
        if (property.userType() != QMetaType::QString || !property.isWritable())
            continue;
        if (property.read(this).toString().isEmpty())
            property.write(this, QString::fromLatin1(property.name()));
    }
}
