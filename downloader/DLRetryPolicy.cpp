#include "downloader/DLRetryPolicy.h"

#include <QLocale>

namespace DURovevizadu {

namespace DLRetryPolicy {

bool isPermanentStatus(int status, bool sessionTarget)
{
    if (status < 400 || status >= 500)
        return false;
    // Worth asking again: a time-out, too many requests, a range the file
    // may still grow into.
    if (status == 408 || status == 429 || status == 416)
        return false;
    // The service may refuse a session for a moment; any other place's
    // refusal is its last word.
    if ((status == 401 || status == 403) && sessionTarget)
        return false;
    return true;
}

bool asksToWait(int status)
{
    return status == 429 || status == 503;
}

qint64 parseRetryAfter(const QByteArray &value, const QDateTime &now)
{
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return -1;
    bool ok = false;
    const qint64 seconds = text.toLongLong(&ok);
    if (ok)
        return seconds < 0 ? -1 : qMin<qint64>(seconds, 365LL * 24 * 3600) * 1000;
    // IMF-fixdate, the form HTTP dates are sent in.
    QDateTime date = QLocale::c().toDateTime(QString::fromLatin1(text), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!date.isValid())
        return -1;
    date.setTimeSpec(Qt::UTC);
    return qMax<qint64>(0, now.msecsTo(date));
}

namespace {

// Only getting further than before earns new attempts: a connection that is
// cut at the same place every time ends after the retries.
State progressed(State state, quint64 stored)
{
    if (stored > state.best) {
        state.best = stored;
        state.retries = 0;
        state.serverWaits = 0;
    }
    return state;
}

} // namespace

Decision afterBreak(const State &state, quint64 stored, int basePauseMs)
{
    Decision decision;
    decision.next = progressed(state, stored);
    if (decision.next.retries >= MaxRetries) {
        decision.kind = Decision::Fail;
        return decision;
    }
    decision.kind = Decision::Retry;
    decision.delayMs = qMax(1, basePauseMs) << decision.next.retries;
    ++decision.next.retries;
    return decision;
}

Decision afterServerBusy(const State &state, quint64 stored, qint64 retryAfterMs, int basePauseMs)
{
    Decision decision;
    decision.next = progressed(state, stored);
    if (decision.next.serverWaits >= MaxServerWaits) {
        decision.kind = Decision::Fail;
        return decision;
    }
    decision.kind = Decision::WaitForServer;
    // Without a time given, the pause grows as for a broken connection, up to
    // the same bound.
    const qint64 asked = retryAfterMs >= 0
        ? retryAfterMs
        : static_cast<qint64>(qMax(1, basePauseMs)) << qMin(decision.next.serverWaits, 16);
    decision.delayMs = static_cast<int>(qBound<qint64>(qMax(1, basePauseMs), asked, MaxServerWaitMs));
    ++decision.next.serverWaits;
    return decision;
}

} // namespace DLRetryPolicy

} // namespace DURovevizadu
