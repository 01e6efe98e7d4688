// The engine's decisions, with no network: which segment gives part of its
// range to a free connection and how much it keeps, whether and when a
// segment is asked for again, what a resume goes on from, which name a new
// download gets, and where the session may go.

#include <QDateTime>
#include <QSet>
#include <QUrl>
#include <QtTest>

#include <vector>

#include "downloader/DLFileNames.h"
#include "downloader/DLRequest.h"
#include "downloader/DLResumePlan.h"
#include "downloader/DLRetryPolicy.h"
#include "downloader/DLSegmentPlan.h"
#include "downloader/DLTaskInfo.h"
#include "tests/support/TestHome.h"

using namespace DURovevizadu;

// A std::vector in the table: GCC 12 warns (falsely) about QVector's
// initializer-list constructor inlined into the data function.
typedef std::vector<DLSegmentPlan::Candidate> Candidates;
typedef QList<QPair<quint64, quint64>> RangeList;
typedef QList<quint64> Counts;
// These declarations let the types travel through a QVariant, which is how a test table stores its
// columns. The typedefs matter for the macro too: the comma inside QPair would split its argument
// in two.
Q_DECLARE_METATYPE(Candidates)
Q_DECLARE_METATYPE(RangeList)
Q_DECLARE_METATYPE(Counts)

namespace {

// The sizes are quint64 and the speeds double because a table row checks the type of each value
// against its column when it is filled. That is also why a plain zero is written quint64(0) in the
// rows below.
constexpr quint64 KiB = 1024;
constexpr quint64 MiB = 1024 * 1024;
// Bytes per second, with the same number as MiB, so that sizes and speeds divide into round
// seconds: 9 MiB at MBps take 9 s.
constexpr double MBps = 1024.0 * 1024.0;

// A segment with a live connection. The idle flag and the average stay at their defaults; the rows
// that need them set them afterwards.
DLSegmentPlan::Candidate running(quint64 left, double speed, quint64 buffered = 0)
{
    DLSegmentPlan::Candidate c;
    c.left = left;
    c.speed = speed;
    c.running = true;
    c.buffered = buffered;
    return c;
}

// A segment marked stuck instead of running. Its speed is not set, so the plan has to decide from
// the flag and the bytes left.
DLSegmentPlan::Candidate stuck(quint64 left)
{
    DLSegmentPlan::Candidate c;
    c.left = left;
    c.stuck = true;
    return c;
}

// Four segments of 1000 bytes each over a file of 4000 bytes, holding `counts`.
QList<DLTaskPeerInfo> segmentsHolding(const Counts &counts, quint64 block = 1000)
{
    QList<DLTaskPeerInfo> segments;
    // Ends are inclusive: with the default block, segment 1 covers 1000 to 1999. The number of
    // segments follows the number of counts, and the stored bytes of each one lie at its start.
    for (int i = 0; i < counts.size(); ++i) {
        DLTaskPeerInfo s;
        s.setStartIndex(quint64(i) * block);
        s.setEndIndex(quint64(i + 1) * block - 1);
        s.setCompletedCount(counts.at(i));
        s.setFilePath(QStringLiteral("/d/f.peer"));
        segments.append(s);
    }
    return segments;
}

} // namespace

// Most tests here come as a pair: Qt Test calls the function ending in _data once to fill a table,
// then runs its partner once for each row, which reads the row with QFETCH. Time, file state and
// server answers are handed to the code as plain values, so the decisions can be checked without
// waiting or connecting. The claim test is the one that works on real files.
class TstDlPlans : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void chooseSplit_data();
    void chooseSplit();
    void slowTailShrinksToTheFloor();
    void retryAfterBreak_data();
    void retryAfterBreak();
    void serverAskingToWait_data();
    void serverAskingToWait();
    void retryAfterHeader_data();
    void retryAfterHeader();
    void permanentStatus_data();
    void permanentStatus();
    void resumePlan_data();
    void resumePlan();
    void spotCheckRanges_data();
    void spotCheckRanges();
    void firstFreeName_data();
    void firstFreeName();
    void claimIsExclusive();
    void sessionOrigins_data();
    void sessionOrigins();
};

// An index of -1 means that no segment is split, and the keep value of such a row is not compared.
// Otherwise keep is the number of bytes, counted from where the segment stands now, that stay with
// the old connection. Without other limits both connections should end together: keep / slow =
// delay + (left - keep) / fast.
void TstDlPlans::chooseSplit_data()
{
    QTest::addColumn<Candidates>("candidates");
    QTest::addColumn<double>("freeSpeed");
    QTest::addColumn<double>("startDelay");
    QTest::addColumn<int>("index");
    QTest::addColumn<quint64>("keep");

    QTest::newRow("equal speeds: the middle") << Candidates{running(32 * MiB, 8 * MBps)} << 8 * MBps << 0.0 << 0
                                              << 16 * MiB;
    // What a second brings is on its way already: a split would waste it.
    QTest::newRow("equal speeds, a second's worth left") << Candidates{running(12 * MiB, 8 * MBps)} << 8 * MBps << 0.0
                                                         << -1 << quint64(0);
    // A negative speed stands for one not measured yet. There is no ratio to work with, so the
    // segment is halved as if both were equally fast: 8 MiB become 4 and 4.
    QTest::newRow("speed unknown yet: the middle") << Candidates{running(8 * MiB, -1)} << 8 * MBps << 0.0 << 0
                                                   << 4 * MiB;
    QTest::newRow("equal speeds, too little left") << Candidates{running(MiB, 8 * MBps)} << 8 * MBps << 0.0 << -1
                                                   << quint64(0);
    // 8 times slower: it keeps a ninth, both end together.
    QTest::newRow("8x slower keeps a ninth") << Candidates{running(9 * MiB, MBps)} << 8 * MBps << 0.0 << 0 << MiB;
    // The same rule with other numbers: the speeds add up to 21 parts, and the slow connection has
    // one of them, so 21 MiB leave it 1 MiB. Both then need one second.
    QTest::newRow("20x slower keeps a 21st") << Candidates{running(21 * MiB, MBps)} << 20 * MBps << 0.0 << 0 << MiB;
    // The free connection starts 0.1 s late: the slow one fetches meanwhile.
    QTest::newRow("slow, the new connection starts late")
        << Candidates{running(9 * MiB, MBps)} << 8 * MBps << 0.1 << 0
        << quint64(MBps * (0.1 * 8 * MBps + 9 * MBps) / (9 * MBps));
    // Only 900 KiB are left, less than in the refused row of equal speeds above, yet the split is
    // made: the slow connection would need about 0.9 s alone and about 0.1 s for the ninth it
    // keeps.
    QTest::newRow("slow with little left still gives it up")
        << Candidates{running(900 * KiB, MBps)} << 8 * MBps << 0.0 << 0 << 100 * KiB;
    // The limit for a slow connection is much lower, but there is one: 60 KiB are not worth a new
    // request even at an eighth of the free speed.
    QTest::newRow("slow, below the floor") << Candidates{running(60 * KiB, MBps)} << 8 * MBps << 0.0 << -1
                                           << quint64(0);
    // By speed alone the segment would keep 100 KiB, a ninth of 900. The 300 KiB already received
    // raise that, since giving them away would mean fetching them twice.
    QTest::newRow("slow keeps what it already received")
        << Candidates{running(900 * KiB, MBps, 300 * KiB)} << 8 * MBps << 0.0 << 0 << 300 * KiB;
    // Here 500 KiB of the 900 are received, more than the half of 450, so the segment is left
    // alone.
    QTest::newRow("received more than half: no split")
        << Candidates{running(900 * KiB, MBps, 500 * KiB)} << 8 * MBps << 0.0 << -1 << quint64(0);
    // A burst, then nothing: fast while it lasted, far behind over its run.
    DLSegmentPlan::Candidate idle = running(900 * KiB, 6 * MBps, 20 * KiB);
    // The idle flag alone does not decide; the average over the whole run does. The last measured
    // speed of 6 MBps looks healthy, but an average of 1 against a free speed of 8 shows the
    // segment is far behind, so it keeps just the 20 KiB it has received.
    idle.idle = true;
    idle.average = MBps;
    QTest::newRow("idle and behind gives all it has not received") << Candidates{idle} << 8 * MBps << 0.0 << 0
                                                                   << 20 * KiB;
    // 30 KiB are even less than the 60 KiB refused above for a slow connection that still
    // delivers. An idle one that is behind may never bring them, so the size limit does not hold
    // here, and with nothing buffered it keeps 0.
    DLSegmentPlan::Candidate idleTail = running(30 * KiB, 6 * MBps);
    idleTail.idle = true;
    idleTail.average = MBps;
    QTest::newRow("idle and behind gives even a short tail") << Candidates{idleTail} << 8 * MBps << 0.0 << 0
                                                             << quint64(0);
    // Quiet between the bursts of a rate limit, as fast as the others.
    DLSegmentPlan::Candidate quiet = running(32 * MiB, 8 * MBps);
    // An average of 7 against a free speed of 8 counts as keeping pace. The segment is then
    // treated as a running one of equal speed: 32 MiB are halved, and the tail of 1 MiB in the
    // next case is not split.
    quiet.idle = true;
    quiet.average = 7 * MBps;
    QTest::newRow("idle but keeping pace: the middle") << Candidates{quiet} << 8 * MBps << 0.0 << 0 << 16 * MiB;
    DLSegmentPlan::Candidate quietTail = running(MiB, 8 * MBps);
    quietTail.idle = true;
    quietTail.average = 7 * MBps;
    QTest::newRow("idle but keeping pace, little left") << Candidates{quietTail} << 8 * MBps << 0.0 << -1 << quint64(0);
    // A keep of 0 beside a valid index hands over the whole rest. It must not be confused with -1,
    // which leaves everything as it is.
    QTest::newRow("stuck gives everything") << Candidates{stuck(MiB)} << 8 * MBps << 0.0 << 0 << quint64(0);
    // Unlike the idle tail above, a stuck segment does have a lower limit: 100 KiB stay with it.
    QTest::newRow("stuck with little left") << Candidates{stuck(100 * KiB)} << 8 * MBps << 0.0 << -1 << quint64(0);
    // The choice goes by the time left, not by the bytes left. The three need 4/8 = 0.5 s, 2/1 = 2
    // s and 6/8 = 0.75 s, so the second is split although it has the fewest bytes. It keeps a
    // ninth of its 2 MiB, rounded down.
    QTest::newRow("the one expected last is split")
        << Candidates{running(4 * MiB, 8 * MBps), running(2 * MiB, MBps), running(6 * MiB, 8 * MBps)} << 8 * MBps
        << 0.0 << 1 << 2 * MiB / 9;
    // A finished segment can still be among the candidates; with 0 bytes left it must not be
    // picked.
    QTest::newRow("nothing left anywhere") << Candidates{running(0, MBps)} << 8 * MBps << 0.0 << -1 << quint64(0);
}

void TstDlPlans::chooseSplit()
{
    QFETCH(Candidates, candidates);
    QFETCH(double, freeSpeed);
    QFETCH(double, startDelay);
    QFETCH(int, index);
    QFETCH(quint64, keep);
    // The table holds a std::vector while the plan takes a QVector, hence the copy through
    // iterators.
    const DLSegmentPlan::Split split = DLSegmentPlan::chooseSplit(QVector<DLSegmentPlan::Candidate>(candidates.begin(), candidates.end()), freeSpeed, startDelay);
    QCOMPARE(split.index, index);
    // Without a split the keep value has no meaning, so it is compared just for a valid index.
    if (index >= 0)
        QCOMPARE(split.keep, keep);
}

// A slow connection asked again and again by free ones ends up with no more
// than the floor: the fast ones fetch the rest of its tail.
void TstDlPlans::slowTailShrinksToTheFloor()
{
    quint64 left = 12 * MiB;
    int splits = 0;
    for (;;) {
        // Each round stands for a free connection 8 times as fast that finds the same slow segment
        // with nothing buffered. The first split takes 12 MiB down to about 1.33 MiB, the second
        // to about 152 KiB.
        const DLSegmentPlan::Split split = DLSegmentPlan::chooseSplit({running(left, MBps)}, 8 * MBps, 0.0);
        if (split.index < 0)
            break;
        // The loop ends only when a split is refused, so each split has to shrink the tail; one
        // that kept everything would repeat forever.
        QVERIFY(split.keep < left);
        left = split.keep;
        ++splits;
    }
    // One split alone would not show that a segment may be asked again after it has already given
    // part of its range away.
    QVERIFY(splits > 1);
    // The extra eighth comes from the ratio of the speeds: the free connection would get 8/9 of
    // the tail, and 8/9 of 9/8 of the floor is exactly the floor. A tail shorter than that has
    // less than the floor to give.
    QVERIFY2(left < DLSegmentPlan::TailFloorBytes + DLSegmentPlan::TailFloorBytes / 8, qPrintable(QString::number(left)));
}

// The state carries the retries used so far and the best byte count reached; stored is what the
// segment holds now. The base pause is 100 ms in all rows.
void TstDlPlans::retryAfterBreak_data()
{
    QTest::addColumn<int>("retries");
    QTest::addColumn<quint64>("best");
    QTest::addColumn<quint64>("stored");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("retriesAfter");

    QTest::newRow("first break") << 0 << quint64(0) << quint64(0) << int(DLRetryPolicy::Decision::Retry) << 100 << 1;
    // The pause is the base doubled once for each retry already used: 100 * 2^3 = 800 ms after
    // three. The first break, with none used, waits the plain 100 ms.
    QTest::newRow("pause doubles") << 3 << quint64(0) << quint64(0) << int(DLRetryPolicy::Decision::Retry) << 800 << 4;
    // Holding 10 bytes when the best was 10 is no progress, so the used-up budget stands and the
    // count is not raised any further.
    QTest::newRow("budget used up") << DLRetryPolicy::MaxRetries << quint64(10) << quint64(10)
                                    << int(DLRetryPolicy::Decision::Fail) << 0 << DLRetryPolicy::MaxRetries;
    // One byte beyond the best is enough to start over: the count goes back to 0 before this retry
    // is added, which gives 1 and the shortest pause. A long download on a bad line can thus go on
    // as long as it advances.
    QTest::newRow("got further: a fresh budget") << DLRetryPolicy::MaxRetries << quint64(10) << quint64(11)
                                                 << int(DLRetryPolicy::Decision::Retry) << 100 << 1;
}

void TstDlPlans::retryAfterBreak()
{
    QFETCH(int, retries);
    QFETCH(quint64, best);
    QFETCH(quint64, stored);
    QFETCH(int, kind);
    QFETCH(int, delayMs);
    QFETCH(int, retriesAfter);
    DLRetryPolicy::State state;
    state.retries = retries;
    state.best = best;
    const DLRetryPolicy::Decision decision = DLRetryPolicy::afterBreak(state, stored, 100);
    QCOMPARE(int(decision.kind), kind);
    // A failed decision has no pause to speak of; the 0 in its row just fills the column.
    if (kind != DLRetryPolicy::Decision::Fail)
        QCOMPARE(decision.delayMs, delayMs);
    QCOMPARE(decision.next.retries, retriesAfter);
}

// A server that answers "later" is counted apart from broken connections. In retryAfterMs, -1
// means that the answer gave no usable time, while 0 is a time it did give.
void TstDlPlans::serverAskingToWait_data()
{
    QTest::addColumn<int>("retries");
    QTest::addColumn<int>("serverWaits");
    QTest::addColumn<qint64>("retryAfterMs");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("delayMs");

    QTest::newRow("as long as it says") << 0 << 0 << qint64(20000) << int(DLRetryPolicy::Decision::WaitForServer)
                                        << 20000;
    // All retries for broken connections are used up here, and the wait is granted all the same,
    // because it draws on a budget of its own.
    QTest::newRow("retries of broken connections stay")
        << DLRetryPolicy::MaxRetries << 0 << qint64(2000) << int(DLRetryPolicy::Decision::WaitForServer) << 2000;
    // The server asks for an hour, 3600000 ms; the limit replaces that value and the task still
    // waits instead of failing.
    QTest::newRow("bounded to five minutes") << 0 << 0 << qint64(3600 * 1000)
                                             << int(DLRetryPolicy::Decision::WaitForServer)
                                             << DLRetryPolicy::MaxServerWaitMs;
    // Taking 0 literally would ask a busy server again at once, so the base pause of 100 ms
    // applies.
    QTest::newRow("zero is a short pause") << 0 << 0 << qint64(0) << int(DLRetryPolicy::Decision::WaitForServer) << 100;
    // Without a time from the server the pause doubles with the waits already made, as it does for
    // breaks: 100 * 2^3 = 800 ms.
    QTest::newRow("no time given grows") << 0 << 3 << qint64(-1) << int(DLRetryPolicy::Decision::WaitForServer) << 800;
    // The count of waits ends it, however short the pause asked for, so a server that is always
    // busy can't hold a task forever.
    QTest::newRow("asked too often") << 0 << DLRetryPolicy::MaxServerWaits << qint64(1000)
                                     << int(DLRetryPolicy::Decision::Fail) << 0;
}

void TstDlPlans::serverAskingToWait()
{
    QFETCH(int, retries);
    QFETCH(int, serverWaits);
    QFETCH(qint64, retryAfterMs);
    QFETCH(int, kind);
    QFETCH(int, delayMs);
    DLRetryPolicy::State state;
    state.retries = retries;
    state.serverWaits = serverWaits;
    const DLRetryPolicy::Decision decision = DLRetryPolicy::afterServerBusy(state, 0, retryAfterMs, 100);
    QCOMPARE(int(decision.kind), kind);
    if (kind == DLRetryPolicy::Decision::Fail)
        return;
    QCOMPARE(decision.delayMs, delayMs);
    // Waiting costs no retry and gives none back; it moves its own counter by one.
    QCOMPARE(decision.next.retries, retries);
    QCOMPARE(decision.next.serverWaits, serverWaits + 1);
}

// An unusable value gives -1 and not 0, because afterServerBusy treats the two differently: -1
// leads to a growing pause, 0 to a short one.
void TstDlPlans::retryAfterHeader_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("ms");
    QTest::newRow("seconds") << QByteArray("20") << qint64(20000);
    QTest::newRow("spaces") << QByteArray(" 3 ") << qint64(3000);
    // HTTP allows a date in place of seconds. The result is the distance from the given now,
    // 12:00:00, so 12:00:30 yields 30000 ms.
    QTest::newRow("date ahead") << QByteArray("Tue, 15 Dec 2026 12:00:30 GMT") << qint64(30000);
    // An hour ago would be a negative distance; it becomes 0, as the moment to come back has
    // passed.
    QTest::newRow("date passed") << QByteArray("Tue, 15 Dec 2026 11:00:00 GMT") << qint64(0);
    QTest::newRow("absent") << QByteArray() << qint64(-1);
    QTest::newRow("negative") << QByteArray("-5") << qint64(-1);
    QTest::newRow("garbage") << QByteArray("soon") << qint64(-1);
}

void TstDlPlans::retryAfterHeader()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, ms);
    // The time is stated as UTC because the header dates are in GMT; local time would shift the
    // results by the zone of the machine.
    const QDateTime now(QDate(2026, 12, 15), QTime(12, 0, 0), Qt::UTC);
    QCOMPARE(DLRetryPolicy::parseRetryAfter(value, now), ms);
}

// Permanent means that asking again can't help. Among the 4xx codes the table exempts 408, 416 and
// 429, and the 5xx codes count as passing trouble.
void TstDlPlans::permanentStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("sessionTarget");
    QTest::addColumn<bool>("permanent");
    QTest::newRow("404") << 404 << false << true;
    QTest::newRow("410 at the service") << 410 << true << true;
    QTest::newRow("408") << 408 << false << false;
    QTest::newRow("429") << 429 << false << false;
    QTest::newRow("416") << 416 << false << false;
    // The same 403 is read in two ways: where the session is sent it may be about the session and
    // can change, elsewhere it is a final refusal. A 410 stays final even at the service.
    QTest::newRow("403 at the service") << 403 << true << false;
    QTest::newRow("403 elsewhere") << 403 << false << true;
    QTest::newRow("500") << 500 << false << false;
    QTest::newRow("503") << 503 << false << false;
}

void TstDlPlans::permanentStatus()
{
    QFETCH(int, status);
    QFETCH(bool, sessionTarget);
    QFETCH(bool, permanent);
    QCOMPARE(DLRetryPolicy::isPermanentStatus(status, sessionTarget), permanent);
}

// The record always holds the ETag "a" and the same Last-Modified as the probe, so only the ETag
// tells versions apart. The segments start at 0, 1000, 2000 and 3000, which makes 3020 the
// smallest file that can hold all the counts.
void TstDlPlans::resumePlan_data()
{
    QTest::addColumn<Counts>("counts");
    QTest::addColumn<QString>("probeEtag");
    QTest::addColumn<bool>("partialExists");
    QTest::addColumn<quint64>("partialSize");
    QTest::addColumn<Counts>("kept");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<QString>("etag");

    QTest::newRow("all there") << Counts{1000, 500, 0, 20} << "\"a\"" << true << quint64(3020) << Counts{1000, 500, 0, 20}
                               << false << false << "\"a\"";
    // A file that is gone is not reported as damage; the counts just go back to 0 and the version
    // stays the same.
    QTest::newRow("no partial file") << Counts{1000, 500, 0, 20} << "\"a\"" << false << quint64(0) << Counts{0, 0, 0, 0}
                                     << false << false << "\"a\"";
    // A count is kept if the file reaches its last byte. With 1400 bytes the first segment (needs
    // 1000) stays, while the second (needs 1500) and the fourth (needs 3020) start again from 0.
    // The 400 bytes of the second that do exist are not counted.
    QTest::newRow("file shorter than a count") << Counts{1000, 500, 0, 20} << "\"a\"" << true << quint64(1400)
                                               << Counts{1000, 0, 0, 0} << false << true << "\"a\"";
    // Bytes of two versions must not be mixed, so all counts are dropped although the file is long
    // enough, and the new ETag is the one to go on with.
    QTest::newRow("another version") << Counts{1000, 500, 0, 20} << "\"b\"" << true << quint64(3020)
                                     << Counts{0, 0, 0, 0} << true << false << "\"b\"";
    // A missing ETag is no proof of a change: the counts stay, and so does the recorded ETag, so
    // that a later answer can still be compared with it.
    QTest::newRow("server sends no validator") << Counts{1000, 500, 0, 20} << "" << true << quint64(3020)
                                               << Counts{1000, 500, 0, 20} << false << false << "\"a\"";
}

void TstDlPlans::resumePlan()
{
    QFETCH(Counts, counts);
    QFETCH(QString, probeEtag);
    QFETCH(bool, partialExists);
    QFETCH(quint64, partialSize);
    QFETCH(Counts, kept);
    QFETCH(bool, changed);
    QFETCH(bool, damaged);
    QFETCH(QString, etag);
    DLResumePlan::Input input;
    input.segments = segmentsHolding(counts);
    input.recordEtag = QStringLiteral("\"a\"");
    input.recordLastModified = QStringLiteral("Mon, 14 Dec 2026 10:00:00 GMT");
    input.probeEtag = probeEtag;
    // The dates agree in all rows, so a change can be found through the ETag alone.
    input.probeLastModified = input.recordLastModified;
    input.partialExists = partialExists;
    input.partialSize = partialSize;
    const DLResumePlan::Plan plan = DLResumePlan::plan(input);
    Counts actual;
    qint64 sum = 0;
    for (const DLTaskPeerInfo &s : plan.segments) {
        actual.append(s.dlCompleted());
        sum += qint64(s.dlCompleted());
    }
    QCOMPARE(actual, kept);
    QCOMPARE(plan.changed, changed);
    QCOMPARE(plan.damaged, damaged);
    QCOMPARE(plan.etag, etag);
    // The total must be taken after the counts were corrected: 1520 when all is kept, but 1000 for
    // the file that is too short.
    QCOMPARE(plan.ready, sum);
}

// Ranges have inclusive ends. Up to three pieces are spread evenly over the stored bytes, counted
// as if the gaps between the stretches did not exist, and then placed back at their offsets in the
// file.
void TstDlPlans::spotCheckRanges_data()
{
    QTest::addColumn<Counts>("counts");
    QTest::addColumn<quint64>("size");
    QTest::addColumn<RangeList>("ranges");

    QTest::newRow("nothing stored") << Counts{0, 0, 0, 0} << quint64(100) << RangeList{};
    // 1000 stored in the first segment: its start, middle and end.
    QTest::newRow("one stretch") << Counts{1000, 0, 0, 0} << quint64(100)
                                 << RangeList{{0, 99}, {450, 549}, {900, 999}};
    // Stretches 0-399 and 1000-1599 make one run of 1000 stored bytes.
    QTest::newRow("spread over two stretches") << Counts{400, 600, 0, 0} << quint64(100)
                                               << RangeList{{0, 99}, {1050, 1149}, {1500, 1599}};
    // The middle piece starts at stored byte (1000 - 100) / 2 = 450. The first stretch has 440, so
    // it lies 10 bytes into the second one, at 1010. The last starts at stored byte 900, which is
    // 460 into that stretch, and ends on its last stored byte, 1559.
    QTest::newRow("a piece never crosses a stretch's end") << Counts{440, 560, 0, 0} << quint64(100)
                                                           << RangeList{{0, 99}, {1010, 1109}, {1460, 1559}};
    // The piece shrinks to the 50 bytes there are; reading on would compare bytes that were never
    // fetched.
    QTest::newRow("less stored than one piece") << Counts{0, 0, 50, 0} << quint64(100) << RangeList{{2000, 2049}};
    // 150 bytes get two pieces rather than three. They overlap from 50 to 99, so that the start
    // and the end are both covered at full size.
    QTest::newRow("room for two pieces") << Counts{150, 0, 0, 0} << quint64(100) << RangeList{{0, 99}, {50, 149}};
}

void TstDlPlans::spotCheckRanges()
{
    QFETCH(Counts, counts);
    QFETCH(quint64, size);
    QFETCH(RangeList, ranges);
    QCOMPARE(DLResumePlan::spotCheckRanges(segmentsHolding(counts), 3, size), ranges);
}

// Numbers go before the extension and start at 0. With numberedOnly the plain name is passed over
// even when it is free.
void TstDlPlans::firstFreeName_data()
{
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<bool>("numberedOnly");
    QTest::addColumn<QString>("name");
    QTest::newRow("free") << QStringList{} << false << "/d/movie.mkv";
    QTest::newRow("free, numbered") << QStringList{} << true << "/d/movie-0.mkv";
    QTest::newRow("taken") << QStringList{"/d/movie.mkv"} << false << "/d/movie-0.mkv";
    // The search takes the first free number, not the one after the highest in use.
    QTest::newRow("a gap is used") << QStringList{"/d/movie.mkv", "/d/movie-1.mkv"} << false << "/d/movie-0.mkv";
    QTest::newRow("taken twice") << QStringList{"/d/movie.mkv", "/d/movie-0.mkv"} << false << "/d/movie-1.mkv";
}

void TstDlPlans::firstFreeName()
{
    QFETCH(QStringList, taken);
    QFETCH(bool, numberedOnly);
    QFETCH(QString, name);
    const QSet<QString> set(taken.begin(), taken.end());
    // Whether a name is taken is asked through a function, so a set can stand in for the disk
    // here.
    QCOMPARE(DLFileNames::firstFree(QStringLiteral("/d/movie.mkv"), numberedOnly,
                                    [&set](const QString &p) { return set.contains(p); }),
             name);
}

// Two tasks (or processes) that pick one name: only one gets its partial file.
void TstDlPlans::claimIsExclusive()
{
    const QString dir = TestHome::scratch(QStringLiteral("plans-claim"));
    // A partial file left by an earlier run would make the first claim fail.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    const QString partial = dir + QStringLiteral("/f.bin.peer");
    QString error;
    QVERIFY(DLFileNames::claimPartialFile(partial, &error));
    // A name already taken is an expected outcome: the claim returns false and leaves the error
    // empty. The caller can thus try the next name, and tell this case from a real failure such as
    // the missing directory below, which does fill the error.
    QVERIFY(!DLFileNames::claimPartialFile(partial, &error));
    QVERIFY(error.isEmpty());
    QVERIFY(!DLFileNames::claimPartialFile(dir + QStringLiteral("/missing/f.bin.peer"), &error));
    QVERIFY(!error.isEmpty());

    // The final name is never taken from a file that appeared meanwhile.
    QFile other(dir + QStringLiteral("/f.bin"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("someone else's");
    other.close();
    QVERIFY(!DLFileNames::renameNoReplace(partial, dir + QStringLiteral("/f.bin"), &error));
    // A refused rename must leave the partial file where it was, as it holds the downloaded data;
    // the next call moves that same file to a free name.
    QVERIFY(QFile::exists(partial));
    QVERIFY(DLFileNames::renameNoReplace(partial, dir + QStringLiteral("/g.bin"), &error));
    QVERIFY(!QFile::exists(partial));
}

// The session may go to an origin, meaning scheme, host and port together. The request's own
// origin counts if trustRequest is set, and cookieHosts adds others, either as a bare host or as a
// full origin.
void TstDlPlans::sessionOrigins_data()
{
    QTest::addColumn<QString>("requestUrl");
    QTest::addColumn<QStringList>("cookieHosts");
    QTest::addColumn<bool>("trustRequest");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("allowed");

    const QString https = QStringLiteral("https://pcs.example:8443/file?x=1");
    QTest::newRow("the request's own origin") << https << QStringList{} << true << "https://pcs.example:8443/other"
                                              << true;
    QTest::newRow("another port of its host") << https << QStringList{} << true << "https://pcs.example:9443/f" << false;
    QTest::newRow("plain HTTP of its host") << https << QStringList{} << true << "http://pcs.example:8443/f" << false;
    // A bare host says nothing about scheme and port, so it takes both from the request:
    // data.example here means https on 8443, and neither 443 nor plain HTTP.
    QTest::newRow("listed host, same port") << https << QStringList{"data.example"} << true
                                            << "https://data.example:8443/f" << true;
    QTest::newRow("listed host, other port") << https << QStringList{"data.example"} << true
                                             << "https://data.example:443/f" << false;
    QTest::newRow("listed host over plain HTTP") << https << QStringList{"data.example"} << true
                                                 << "http://data.example:8443/f" << false;
    // A full origin brings its own port, which need not be that of the request. If it names none,
    // as in the next row, the default of its scheme applies.
    QTest::newRow("listed origin") << https << QStringList{"https://data.example:7443"} << true
                                   << "https://data.example:7443/f" << true;
    QTest::newRow("listed origin, default port") << https << QStringList{"https://data.example"} << true
                                                 << "https://data.example/f" << true;
    // Listing a plain HTTP origin is not enough when the service itself uses HTTPS; the cookie
    // would travel unencrypted. If the service is plain already, as in the next row, plain HTTP is
    // no step down.
    QTest::newRow("listed plain origin, service over HTTPS")
        << https << QStringList{"http://data.example:8080"} << true << "http://data.example:8080/f" << false;
    QTest::newRow("plain service, plain origin") << "http://pcs.example:8080/file" << QStringList{"data.example"}
                                                 << true << "http://data.example:8080/f" << true;
    // Going from HTTP to HTTPS is allowed because that origin is listed; the ports differ as well,
    // 80 against 443.
    QTest::newRow("plain service, HTTPS upgrade of its host")
        << "http://pcs.example/file" << QStringList{"https://pcs.example"} << true << "https://pcs.example/f" << true;
    QTest::newRow("unlisted host") << https << QStringList{"data.example"} << true << "https://evil.example:8443/f"
                                   << false;
    // The address in a stored record may be out of date, so without trustRequest its host gets no
    // session, even for the very URL of the record.
    QTest::newRow("stored record's old host is not trusted")
        << "https://old.example:8443/file" << QStringList{"pcs.example"} << false << "https://old.example:8443/file"
        << false;
    // The current host is listed as a full origin and so needs nothing from the old address in the
    // record.
    QTest::newRow("today's host for a stored record")
        << "https://old.example:8443/file" << QStringList{"https://pcs.example:8443"} << false
        << "https://pcs.example:8443/file" << true;
}

void TstDlPlans::sessionOrigins()
{
    QFETCH(QString, requestUrl);
    QFETCH(QStringList, cookieHosts);
    QFETCH(bool, trustRequest);
    QFETCH(QString, target);
    QFETCH(bool, allowed);
    DLRequest request(requestUrl, QStringLiteral("/d"), QStringLiteral("f"));
    request.setCookieHosts(cookieHosts);
    request.setTrustsRequestOrigin(trustRequest);
    QCOMPARE(request.maySendSession(QUrl(target)), allowed);
}

QTEST_GUILESS_MAIN(TstDlPlans)
#include "tst_dlplans.moc"
