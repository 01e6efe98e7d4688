// The windows as a user of another language would see them, with a
// translation that marks every text it is asked for: a text shown without the
// mark was never offered to a translator.
#include <QAccessible>
#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTranslator>
#include <QtQuickTest>

#include "tests/support/quick/ShellQmlSetup.h"
#include "tests/qml-views/ViewsBridge.h"

namespace {

// Answers every text with itself between ⟦ and ⟧, so the English stays
// readable in a failure message and the mark is unmistakable.
class MarkingTranslator : public QTranslator
{
public:
    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        Q_UNUSED(context)
        Q_UNUSED(disambiguation)
        Q_UNUSED(n)
        if (!sourceText || !*sourceText)
            return QString();
        return QStringLiteral("\u27e6") + QString::fromUtf8(sourceText) + QStringLiteral("\u27e7");
    }
};

} // namespace

// What a screen reader learns of an item: Qt's accessibility interface for it.
class AccessibilityProbe : public QObject
{
    Q_OBJECT

public:
    // {role: name of the QAccessible::Role, name, interactive}; empty for an
    // item a screen reader does not see.
    //
    // Without a platform accessibility bridge (the offscreen platform of the
    // tests) Qt Quick Controls do not publish a button's text as its name as
    // they do under a screen reader; that fallback is applied here, so what
    // is checked is what a screen reader would read.
    Q_INVOKABLE QVariantMap describe(QObject *object) const
    {
        QVariantMap result;
        QAccessible::Role role = QAccessible::NoRole;
        QString name;
        if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object)) {
            role = iface->role();
            name = iface->text(QAccessible::Name);
        }
        if (object->inherits("QQuickAbstractButton")) {
            if (role == QAccessible::NoRole)
                role = QAccessible::Button;
            if (name.isEmpty())
                name = object->property("text").toString();
        }
        if (role == QAccessible::NoRole)
            return result;
        static const QList<QAccessible::Role> controls = {
            QAccessible::Button, QAccessible::CheckBox, QAccessible::RadioButton, QAccessible::ComboBox,
            QAccessible::EditableText, QAccessible::MenuItem, QAccessible::Slider, QAccessible::SpinBox,
            QAccessible::Link, QAccessible::ButtonMenu};
        result.insert(QStringLiteral("role"),
                      QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(role)));
        result.insert(QStringLiteral("name"), name);
        result.insert(QStringLiteral("interactive"), controls.contains(role));
        return result;
    }
};

class TextsSetup : public ShellQmlSetup
{
    Q_OBJECT

public:
    // Large enough that a throttled download is still running when looked at.
    TextsSetup()
        : ShellQmlSetup(8 * 1024 * 1024, QStringLiteral("Bridge"))
    {
    }

public Q_SLOTS:
    // Before any document is loaded, so every binding sees the translation.
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        ShellQmlSetup::qmlEngineAvailable(engine);
        QCoreApplication::installTranslator(&m_translator);
        engine->rootContext()->setContextProperty(QStringLiteral("Accessibility"), &m_probe);
    }

protected:
    QObject *createBridge(EmulatorProcess *emulator, bool ready) override
    {
        return new ViewsBridge(emulator, ready);
    }

private:
    MarkingTranslator m_translator;
    AccessibilityProbe m_probe;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_qml_texts, TextsSetup)

#include "tst_qml_texts.moc"
