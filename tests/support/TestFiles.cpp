/*
 * Gives the download tests repeatable input, a digest to compare results by, and an empty output
 * folder for the running case.
 */
#include "tests/support/TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

#include "tests/support/TestHome.h"

namespace TestFiles {

QByteArray sha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

QByteArray randomBytes(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator{quint32(size)};
    for (int i = 0; i < size; ++i)
        data[i] = char(generator.bounded(256));
    return data;
}

QString freshFolderForCurrentTest(const QString &under)
{
    QString tag = QString::fromLatin1(QTest::currentTestFunction());
    // The data row "big file" of testRange gives the folder name testRange-big_file.
    if (QTest::currentDataTag())
        tag += QLatin1Char('-') + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    const QString dir = TestHome::scratch(under + QLatin1Char('/') + tag);
    // scratch() keeps what a folder already holds, so it is emptied here; a second call in the
    // same case wipes the files of the first.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

} // namespace TestFiles
