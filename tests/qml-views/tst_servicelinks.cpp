// The web player address handed to the system browser for a remote video.
#include <QCoreApplication>
#include <QSettings>
#include <QUrl>
#include <QtTest>

#include "service/ServiceLinks.h"
#include "tests/support/TestHome.h"

// Checks how a remote path is packed into the fragment of the player address, first against the
// literal expected text and then by decoding it back to the path. The host and port in the
// expected addresses come from the settings written in initTestCase, so they must be stored before
// a ServiceLinks is used.
class tst_ServiceLinks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
        QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
        TestHome::reset();
        // A QSettings without arguments finds its storage through the organization and application
        // names, so these are set first.
        QSettings settings;
        settings.beginGroup(QStringLiteral("Endpoints"));
        settings.setValue(QStringLiteral("diskHost"), QStringLiteral("127.0.0.1"));
        settings.setValue(QStringLiteral("httpsPort"), 8443);
        settings.endGroup();
        // Writes the values out now instead of at some later turn of the event loop.
        settings.sync();
    }

    void videoPlayerUrl_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        const QString page = QStringLiteral("https://127.0.0.1:8443/play/video#video/path=");
        QTest::newRow("plain") << "/Videos/clip.mp4" << page + "/Videos/clip.mp4&t=-1";
        // "&" and "#" would end the value or the fragment; a blank is no URL character.
        QTest::newRow("separators") << "/Videos/My clip #1 & more.mp4"
                                    << page + "/Videos/My%20clip%20%231%20%26%20more.mp4&t=-1";
        QTest::newRow("non-ASCII") << QStringLiteral("/视频/海滩.mkv")
                                   << page + "/%E8%A7%86%E9%A2%91/%E6%B5%B7%E6%BB%A9.mkv&t=-1";
        // The percent sign is itself encoded: decoding "100%2525" once gives "100%25" again,
        // whereas an untouched "100%25" would come back as "100%".
        QTest::newRow("literal percent") << "/Videos/100%25.mp4" << page + "/Videos/100%2525.mp4&t=-1";
        QTest::newRow("equals and plus") << "/a=b+c.mp4" << page + "/a%3Db%2Bc.mp4&t=-1";
    }

    void videoPlayerUrl()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        ServiceLinks links;
        const QString url = links.videoPlayerUrl(path);
        QCOMPARE(url, expected);

        // The page gets back exactly the path it was given.
        const QUrl parsed(url, QUrl::StrictMode);
        // In strict mode a character that should have been escaped, such as a blank, makes the
        // address invalid instead of being repaired.
        QVERIFY(parsed.isValid());
        QCOMPARE(parsed.path(), QStringLiteral("/play/video"));
        // Kept encoded, so an ampersand in the name is still %26 and cannot be taken for the start
        // of "&t=-1".
        QString fragment = parsed.fragment(QUrl::FullyEncoded);
        QVERIFY(fragment.startsWith(QStringLiteral("video/path=")));
        QVERIFY(fragment.endsWith(QStringLiteral("&t=-1")));
        // 11 is the length of "video/path=" and 5 that of "&t=-1". For "/a=b+c.mp4" the fragment
        // has 30 characters, which leaves the 14 of "/a%3Db%2Bc.mp4".
        fragment = fragment.mid(11, fragment.size() - 11 - 5);
        QCOMPARE(QUrl::fromPercentEncoding(fragment.toUtf8()), path);
    }

    void noPathNoPage()
    {
        ServiceLinks links;
        // The expected warning is part of the test: it fails if the message does not appear.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No path for the video player page")));
        QCOMPARE(links.videoPlayerUrl(QString()), QString());
    }
};

QTEST_GUILESS_MAIN(tst_ServiceLinks)

#include "tst_servicelinks.moc"
