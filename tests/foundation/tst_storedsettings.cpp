/*
 * Checks how settings are found under their key or a former name, moved, written and removed, and
 * how StoredSetting gives such a value back in the type of its default. The tests plant raw
 * entries with plain QSettings, go through the tested class, and then look at the raw entries
 * again. Short-lived QSettings objects separate the writing from the reading, so a value has to
 * survive in the store and not just in one object.
 */
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

#include "app/StoredSetting.h"
#include "core/StoredSettings.h"
#include "tests/support/TestHome.h"

// Keys renamed to the one naming of the settings file: what an earlier version
// stored stays the user's setting, and the file ends up with one entry for it.
class TstStoredSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void everyKeyIsNamedAlike();
    void reading_data();
    void reading();
    void writingDropsTheFormerName();
    void removingDropsBoth();
    void unlistedKeyIsNeverWritten();
    void documentValueKeepsItsType_data();
    void documentValueKeepsItsType();
};

// A default-constructed QSettings finds its store by these two names, so they must be set before
// init() builds the first one.
void TstStoredSettings::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
}

// Runs before each data row too. Rows share keys such as VASK_SETTING_LAST_FOLDER, and an entry
// left by one test would change the result of the next.
void TstStoredSettings::init()
{
    TestHome::reset();
    QSettings().clear();
}

void TstStoredSettings::everyKeyIsNamedAlike()
{
    // VASK_LIB/KEY_NOT_LISTED would match this form, while a former name such as
    // Downloads/askEveryTime does not.
    const QRegularExpression form(QStringLiteral("^VASK_LIB/KEY_[A-Z0-9_]+$"));
    const QStringList keys = StoredSettings::keys();
    // Guards against an empty list, with which the loop below would pass without checking a key.
    QVERIFY(keys.contains(VASK_SETTING_LAST_FOLDER));
    for (const QString &key : keys) {
        QVERIFY2(form.match(key).hasMatch(), qPrintable(key));
        // A former name that is another key would move one setting into another.
        const QString former = StoredSettings::formerName(key);
        QVERIFY2(former.isEmpty() || !keys.contains(former), qPrintable(former));
    }
}

void TstStoredSettings::reading_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");  // under the key; invalid: absent
    QTest::addColumn<QVariant>("former");  // under the former name; invalid: absent
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<bool>("formerLeft");

    // A default QVariant is invalid, and reading() then writes no entry. QVariant(QString()) in
    // the empty text row is valid, so that row does store something.
    const QVariant none;
    QTest::newRow("former name only: moved") << VASK_SETTING_LAST_FOLDER << none << QVariant("file:///srv/in")
                                             << QVariant("file:///srv/in") << false;
    // With 7 under the key and 2 under the former name the read gives 7 and moves nothing, so the
    // former entry is still there afterwards.
    QTest::newRow("both: the key wins") << VASK_SETTING_MAX_ACTIVE_DOWNLOADS << QVariant(7) << QVariant(2)
                                        << QVariant(7) << true;
    QTest::newRow("key only") << VASK_SETTING_WINDOW_WIDTH << QVariant(1280) << none << QVariant(1280) << false;
    // The -1 is the default that reading() passes to value().
    QTest::newRow("neither: the default") << VASK_SETTING_LISTING_TIMEOUT_SECONDS << none << none
                                          << QVariant(-1) << false;
    QTest::newRow("an empty text is a value") << VASK_SETTING_DOWNLOAD_FOLDER << none << QVariant(QString())
                                              << QVariant(QString()) << false;
    // formerLeft has no effect in this row, as reading() skips that check when the former name is
    // empty.
    QTest::newRow("key without a former name") << VASK_SETTING_RESUME_AT_START << QVariant(QStringList{"a", "b"})
                                               << none << QVariant(QStringList{"a", "b"}) << false;
}

void TstStoredSettings::reading()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, former);
    QFETCH(QVariant, expected);
    QFETCH(bool, formerLeft);

    const QString formerName = StoredSettings::formerName(key);
    {
        // The block destroys this object, which flushes its writes before the next one reads.
        QSettings settings;
        if (stored.isValid())
            settings.setValue(key, stored);
        if (former.isValid())
            settings.setValue(formerName, former);
    }
    {
        // A new settings object reads the file as the next start would.
        QSettings settings;
        const QVariant got = StoredSettings::value(settings, key, -1);
        // The store may hand back text where a number was written, so the comparison is by text
        // and not by type. A list of two strings gives an empty toString(); for that row the list
        // comparison below does the real check.
        QCOMPARE(got.toString(), expected.toString());
        QCOMPARE(got.toStringList(), expected.toStringList());
    }
    QSettings settings;
    // When just the former name was stored, finding the key here shows that the read itself moved
    // the entry. When neither was stored, returning the default must not have created one.
    QCOMPARE(settings.contains(key), stored.isValid() || former.isValid());
    if (!formerName.isEmpty())
        QCOMPARE(settings.contains(formerName), formerLeft);
}

void TstStoredSettings::writingDropsTheFormerName()
{
    {
        QSettings settings;
        // The former name is spelled out instead of asked from formerName(), so a wrong mapping
        // would leave this entry behind and fail the test.
        settings.setValue(QStringLiteral("Downloads/connectionsPerDownload"), 2);
        StoredSettings::setValue(settings, VASK_SETTING_CONNECTIONS_PER_DOWNLOAD, 8);
    }
    QSettings settings;
    // Read with plain QSettings, which knows no former names, so the 8 must lie under the key
    // itself.
    QCOMPARE(settings.value(VASK_SETTING_CONNECTIONS_PER_DOWNLOAD).toInt(), 8);
    QVERIFY(!settings.contains(QStringLiteral("Downloads/connectionsPerDownload")));
    // The old group is gone with its last entry, so the file holds one naming.
    QVERIFY(!settings.childGroups().contains(QStringLiteral("Downloads")));
}

void TstStoredSettings::removingDropsBoth()
{
    QSettings settings;
    settings.setValue(VASK_SETTING_WINDOW_HEIGHT, 700);
    settings.setValue(QStringLiteral("MainWindow/height"), 600);
    StoredSettings::remove(settings, VASK_SETTING_WINDOW_HEIGHT);
    QVERIFY(!settings.contains(VASK_SETTING_WINDOW_HEIGHT));
    QVERIFY(!settings.contains(QStringLiteral("MainWindow/height")));
    // Had the former entry survived, this read could pick up its 600; getting 5 shows that nothing
    // is left to fall back on.
    QCOMPARE(StoredSettings::value(settings, VASK_SETTING_WINDOW_HEIGHT, 5).toInt(), 5);
}

void TstStoredSettings::unlistedKeyIsNeverWritten()
{
    QSettings settings;
    const QString stray = QStringLiteral("VASK_LIB/KEY_NOT_LISTED");
    QVERIFY(!StoredSettings::isKey(stray));
    StoredSettings::setValue(settings, stray, 1);
    QVERIFY(!settings.contains(stray));
    // The documents' value refuses it the same way.
    StoredSetting value;
    value.setKey(stray);
    value.setDefaultValue(3);
    // No document creates the object here, so the test completes it by hand, after key and default
    // are set and before a value is written.
    value.componentComplete();
    value.setValue(4);
    QVERIFY(!settings.contains(stray));
}

void TstStoredSettings::documentValueKeepsItsType_data()
{
    QTest::addColumn<QString>("formerName");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QVariant>("defaultValue");
    QTest::addColumn<QVariant>("expected");

    // The settings file keeps text; a "false" read back as text would be true
    // in a document's binding.
    QTest::newRow("no, under the former name") << "Downloads/askEveryTime" << VASK_SETTING_ASK_EVERY_TIME
                                               << QVariant(false) << QVariant(true) << QVariant(false);
    QTest::newRow("width") << "MainWindow/width" << VASK_SETTING_WINDOW_WIDTH << QVariant(1024) << QVariant(0)
                           << QVariant(1024);
    // "wide" cannot become an int, so the default 0 is expected in its place.
    QTest::newRow("not a number: the default") << "MainWindow/width" << VASK_SETTING_WINDOW_WIDTH
                                               << QVariant("wide") << QVariant(0) << QVariant(0);
    // The invalid written value means nothing is stored, so the empty former name is not used as a
    // key.
    QTest::newRow("nothing stored") << "" << VASK_SETTING_LAST_FOLDER << QVariant() << QVariant(QString())
                                    << QVariant(QString());
}

void TstStoredSettings::documentValueKeepsItsType()
{
    QFETCH(QString, formerName);
    QFETCH(QString, key);
    QFETCH(QVariant, written);
    QFETCH(QVariant, defaultValue);
    QFETCH(QVariant, expected);

    if (written.isValid()) {
        QSettings settings;
        // Stored under the former name, so these rows check the move together with the type.
        settings.setValue(formerName, written);
    }
    StoredSetting value;
    value.setKey(key);
    value.setDefaultValue(defaultValue);
    value.componentComplete();
    // The default decides the type: a false that comes back from the file as text must still be a
    // bool here.
    QCOMPARE(value.value().userType(), defaultValue.userType());
    QCOMPARE(value.value(), expected);

    // Written under the key, and read so by the next start.
    if (defaultValue.userType() == QMetaType::Int)
        value.setValue(640);
    // The first object is still alive, so its value has to reach the store without waiting for its
    // destructor. In the two int rows this one must read 640; in the others it must read what the
    // first object gave.
    StoredSetting next;
    next.setKey(key);
    next.setDefaultValue(defaultValue);
    next.componentComplete();
    QCOMPARE(next.value(), value.value());
    QSettings settings;
    QVERIFY(formerName.isEmpty() || !settings.contains(formerName));
}

QTEST_GUILESS_MAIN(TstStoredSettings)
#include "tst_storedsettings.moc"
