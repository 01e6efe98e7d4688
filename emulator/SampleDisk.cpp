/*
 * Builds a demo folder tree from generated content. The populate function runs through a chain of
 * small files and pictures, each made in memory by a helper for its format, written if absent and
 * then backdated. The large file comes last; it is streamed in chunks while its MD5 is computed,
 * and the digest goes to the store. Most formats carry just enough real structure to be
 * recognised, with zero bytes as filler.
 */
#include "emulator/SampleDisk.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QtMath>

#include <sys/stat.h>
#include <utime.h>

#include "emulator/DiskStore.h"

namespace {

// Spreads the sample over the last weeks so "newest first" orders are visible.
void setAge(const QString &path, int hoursAgo)
{
    // Widened to 64 bits before multiplying. The same time is set for access and modification.
    const time_t t = time_t(QDateTime::currentSecsSinceEpoch() - qint64(hoursAgo) * 3600);
    struct utimbuf times {t, t};
    ::utime(QFile::encodeName(path).constData(), &times);
}

// An existing file counts as success and keeps both its content and its time, so a user's edits
// survive another run.
bool writeFile(const QString &path, const QByteArray &content, int hoursAgo)
{
    if (QFileInfo::exists(path))
        return true;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    // Must come before setAge: buffered data flushed later would set the modification time back to
    // now.
    file.close();
    setAge(path, hoursAgo);
    return true;
}

// Draws a colour gradient with a bright disc on it; the seed shifts the disc, the red ripple and
// the blue level, so the pictures differ but come out the same on each run.
QImage picture(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The centre lies at 0.3 to 0.6 of the width. Seed 5 gives 0.4, which is x = 960 in a picture
    // 2400 wide.
    const double cx = width * (0.3 + 0.1 * (seed % 4));
    const double cy = height * 0.35;
    const double radius = qMin(width, height) * 0.18;
    for (int y = 0; y < height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const double fy = double(y) / height;
        for (int x = 0; x < width; ++x) {
            const double fx = double(x) / width;
            int r = int(40 + 200 * fy + 15 * qSin(fx * 12 + seed));
            int g = int(90 + 120 * (1 - fy) * fx);
            // The remainder applies to 30 * seed, not to the seed alone: seeds 1 to 5 add 30, 10,
            // 40, 20 and 0.
            int b = int(200 - 120 * fy + 30 * seed % 50);
            const double d = qSqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
            if (d < radius) {
                r = 250;
                // Green falls from 210 at the centre to about 170 at the rim, which shades the
                // disc.
                g = 210 - int(40 * d / radius);
                b = 90;
            }
            line[x] = qRgb(qBound(0, r, 255), qBound(0, g, 255), qBound(0, b, 255));
        }
    }
    return image;
}

bool writeImage(const QString &path, int width, int height, int seed, int hoursAgo)
{
    if (QFileInfo::exists(path))
        return true;
    QDir().mkpath(QFileInfo(path).path());
    const QImage image = picture(width, height, seed);
    const bool jpeg = path.endsWith(QLatin1String(".jpg"));
    // Without the JPEG plugin the picture is stored as PNG; readers go by content.
    if (!image.save(path, jpeg ? "JPG" : "PNG", 85) && !(jpeg && image.save(path, "PNG")))
        return false;
    setAge(path, hoursAgo);
    return true;
}

// Assembles a one-page document whose cross-reference table needs exact byte positions. The text
// is placed between parentheses as it is, so it must hold no backslash or unbalanced parenthesis,
// and only Latin-1 characters survive.
QByteArray pdf(const QString &text)
{
    const QByteArray stream = "BT /F1 18 Tf 72 720 Td (" + text.toLatin1() + ") Tj ET";
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray out = "%PDF-1.4\n";
    QList<int> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // Recorded before the object is appended, so it points at the object's number. The first
        // is 9, the length of the header line.
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const int xref = out.size();
    // The count includes the free entry for object 0, so five objects give 6. Each entry must be
    // exactly 20 bytes, which is why offsets are padded to ten digits: 9 becomes 0000000009.
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (int offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// Prefixes the payload with a big-endian size and a type of exactly four characters. The size
// counts its own 8-byte header, so an empty box says 8 and a 24-byte payload gives 32.
QByteArray box(const char *type, const QByteArray &payload)
{
    QByteArray out;
    const quint32 size = quint32(payload.size() + 8);
    out.append(char(size >> 24)).append(char(size >> 16)).append(char(size >> 8)).append(char(size));
    out.append(type, 4);
    return out + payload;
}

// An MP4 container of the right shape (ftyp, free, mdat); the samples are filler.
QByteArray mp4()
{
    // The explicit length is needed because the literal contains null bytes, at which a plain
    // conversion would stop.
    QByteArray ftyp("isom\0\0\x02\0isomiso2avc1mp41", 24);
    return box("ftyp", ftyp) + box("free", QByteArray()) + box("mdat", QByteArray(64 * 1024, '\0'));
}

// An ID3 tag followed by silent MPEG-1 layer III frames (128 kbit/s, 44.1 kHz).
QByteArray mp3(int frames)
{
    QByteArray out("ID3\x03\0\0\0\0\0\0", 10);
    // At this rate an unpadded frame is 144 * 128000 / 44100 = 417.96, cut to 417 bytes. It holds
    // 1152 samples, so 200 frames play for about 5.2 seconds.
    QByteArray frame(417, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    frame[3] = char(0x64);
    for (int i = 0; i < frames; ++i)
        out += frame;
    return out;
}

QByteArray flac()
{
    QByteArray out("fLaC", 4);
    out += QByteArray("\x80\0\0\x22", 4); // last metadata block: STREAMINFO, 34 bytes
    out += QByteArray(34, '\0');
    return out + QByteArray(8192, '\0');
}

// The prefix is the length in bytes: "info" becomes "4:info".
QByteArray bencodeString(const QByteArray &s)
{
    return QByteArray::number(s.size()) + ':' + s;
}

QByteArray torrent()
{
    // Three full pieces, 786432 bytes, filled with "a", "b" and "c" in turn. Their SHA-1 digests
    // make a "pieces" value of 60 bytes.
    const qint64 length = 3 * 262144;
    QByteArray pieces;
    for (int i = 0; i < 3; ++i)
        pieces += QCryptographicHash::hash(QByteArray(262144, char('a' + i)), QCryptographicHash::Sha1);
    // Bencoded dictionaries need their keys in sorted order, so a new key has to go in its sorted
    // place. The final "ee" closes the info dictionary and then the outer one.
    return "d" + bencodeString("announce") + bencodeString("http://127.0.0.1:6969/announce") + bencodeString("comment")
        + bencodeString("Ombrel sample") + bencodeString("info") + "d" + bencodeString("length") + "i"
        + QByteArray::number(length) + "e" + bencodeString("name") + bencodeString("sample-data.bin")
        + bencodeString("piece length") + "i262144e" + bencodeString("pieces") + bencodeString(pieces) + "ee";
}

QByteArray exe()
{
    QByteArray out(4096, '\0');
    out[0] = 'M';
    out[1] = 'Z';
    const QByteArray note = "This program cannot be run in DOS mode.";
    // Replaces as many bytes as it inserts, so the size stays 4096.
    out.replace(0x4E, note.size(), note);
    return out;
}

// The large file: a fixed xorshift pattern, so every byte range has its own
// content and a misplaced range shows in a comparison.
QString writeBigFile(const QString &path, qint64 size, DiskStore &store)
{
    const QFileInfo existing(path);
    // Only the size decides whether the file is reused; in that case nothing is hashed and the
    // store is not told a digest.
    if (existing.exists() && existing.size() == size)
        return QString();
    QDir().mkpath(existing.path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("cannot create %1").arg(path);
    QCryptographicHash md5(QCryptographicHash::Md5);
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    // Must not be zero, since xorshift would then produce only zeros. Being fixed, it gives the
    // same bytes on each run.
    quint64 state = 0x9E3779B97F4A7C15ULL;
    qint64 left = size;
    while (left > 0) {
        const int n = int(qMin<qint64>(left, chunk.size()));
        quint64 *words = reinterpret_cast<quint64 *>(chunk.data());
        // Fills the whole chunk even when only part is written. For 2.5 MiB the writes are
        // 1048576, 1048576 and 524288 bytes, and the digest covers just those.
        for (int i = 0; i < chunk.size() / 8; ++i) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            words[i] = state;
        }
        if (file.write(chunk.constData(), n) != n)
            return QStringLiteral("cannot write %1").arg(path);
        md5.addData(chunk.constData(), n);
        left -= n;
    }
    file.close();
    setAge(path, 2);
    // A new QFileInfo is made after closing and backdating, so it carries the final size and time;
    // the one from the start was queried before the write.
    store.rememberMd5(path, QFileInfo(path), QString::fromLatin1(md5.result().toHex()));
    return QString();
}

} // namespace

namespace SampleDisk {

QString populate(const QString &dir, qint64 bigSize, DiskStore &store)
{
    // Decoded as UTF-8 because some names contain non-ASCII characters.
    const auto at = [&dir](const char *path) { return dir + QString::fromUtf8(path); };
    // The chain stops at the first failure and leaves the earlier files in place. The last number
    // of each call is the age in hours, so the panorama, at 24 * 4 - 1, sorts one hour newer than
    // the sunrise beside it.
    const bool ok =
        writeFile(at("/Documents/readme.txt"), "Welcome to your Nimbrel disk.\nThis is sample content for Ombrel.\n", 24 * 20)
        && writeFile(at("/Documents/Café menu.txt"), "Espresso 2.10\nCroissant 1.80\n", 24 * 12)
        && writeFile(at("/Documents/notes.md"), "# Notes\n\n- call the bakery\n- {draft} ideas\n", 30)
        && writeFile(at("/Documents/report.pdf"), pdf(QStringLiteral("Quarterly report")), 24 * 9)
        && writeFile(at("/Documents/Work/plan.docx"), QByteArray("PK\x03\x04", 4) + QByteArray(2048, '\0'), 24 * 7)
        && writeFile(at("/Documents/Work/budget 2024.xlsx"), QByteArray("PK\x03\x04", 4) + QByteArray(4096, '\0'), 24 * 6)
        && writeFile(at("/Documents/Work/2024/Q4/summary.txt"), "Q4 went well.\n", 24 * 3)
        && writeImage(at("/Pictures/sunset.png"), 1600, 1000, 1, 24 * 15)
        && writeImage(at("/Pictures/icon.png"), 64, 64, 2, 24 * 14)
        && writeImage(at("/Pictures/Holiday/beach.jpg"), 1024, 768, 3, 24 * 5)
        && writeImage(at("/Pictures/Holiday/海滩 sunrise.png"), 800, 600, 4, 24 * 4)
        && writeImage(at("/Pictures/Holiday/panorama.png"), 2400, 600, 5, 24 * 4 - 1)
        && writeFile(at("/Videos/clip.mp4"), mp4(), 24 * 8)
        && writeFile(at("/Videos/Travel/harbour.mkv"), QByteArray("\x1A\x45\xDF\xA3", 4) + QByteArray(32 * 1024, '\0'), 24 * 2)
        && writeFile(at("/Music/track01.flac"), flac(), 24 * 11)
        && writeFile(at("/Music/live/concert.mp3"), mp3(200), 24 * 10)
        && writeFile(at("/Downloads/sample-data.torrent"), torrent(), 24)
        && writeFile(at("/Downloads/setup.exe"), exe(), 20)
        && writeFile(at("/Other/archive.zip"), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'), 24 * 16)
        && writeFile(at("/Other/data.bin"), QByteArray(1000, '\x5a'), 24 * 17)
        && QDir().mkpath(at("/Empty folder"));
    if (!ok)
        return QStringLiteral("cannot write the sample content into %1").arg(dir);
    return writeBigFile(at("/Downloads/big-download.bin"), bigSize, store);
}

} // namespace SampleDisk
