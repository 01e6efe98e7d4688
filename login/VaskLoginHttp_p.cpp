/*
 * Turns Qt's asynchronous replies into blocking calls for one login thread. wait() runs a local
 * event loop until the reply finishes, the time-out aborts it or the thread is told to stop;
 * releaseReply() then drops the reply, aborting it if it still runs. The aborted flag outlives a
 * reply, so a caller releases the old reply, clears the flag and only then waits for the next one.
 * The static helpers cut the data object out of a page and shorten addresses for logs and
 * messages.
 */
#include "login/VaskLoginHttp_p.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QAtomicInt>
#include <QThread>

#include "service/VaskCookieJar.h"
#include "service/VaskHttp.h"

namespace {
constexpr int kDefaultTimeoutMs = 5000;
QAtomicInt s_timeoutMs(kDefaultTimeoutMs);
} // namespace

int VaskLoginHttp::timeoutMs()
{
    return s_timeoutMs.loadRelaxed();
}

void VaskLoginHttp::setTimeoutMs(int ms)
{
    // Zero or a negative value restores the default, so setTimeoutMs(0) gives 5000.
    s_timeoutMs.storeRelaxed(ms > 0 ? ms : kDefaultTimeoutMs);
}

VaskLoginHttp::VaskLoginHttp()
    : m_manager(new QNetworkAccessManager)
{
    // The jar reads the cookie file on construction. The manager becomes its
    // parent (same thread), so the two are released together.
    m_jar = new VaskCookieJar(nullptr);
    m_manager->setCookieJar(m_jar);

    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, &m_loop, [this] { onTimeout(); });
}

VaskLoginHttp::~VaskLoginHttp()
{
    // Aborting can emit finished, whose handler uses the timer and the loop, so this runs while
    // the members and the manager still exist.
    releaseReply();
    delete m_manager;
}

void VaskLoginHttp::onTimeout()
{
    if (m_reply && !m_reply->isFinished()) {
        // This flag is what makes wait() return false. abort() also emits finished, whose handler
        // may already have stopped the timer and the loop, hence the checks below.
        m_aborted = true;
        m_reply->abort();
    }
    if (m_timer.isActive())
        m_timer.stop();
    if (m_loop.isRunning())
        m_loop.quit();
}

bool VaskLoginHttp::wait(QNetworkReply *reply)
{
    m_reply = reply;
    QObject::connect(reply, &QNetworkReply::finished, &m_loop, [this] {
        if (m_timer.isActive())
            m_timer.stop();
        if (m_loop.isRunning())
            m_loop.quit();
    });
    m_timer.setInterval(timeoutMs());
    m_timer.start();
    // A reply that finished before the connect above sends no further signal, and entering the
    // loop would block until the time-out.
    if (!reply->isFinished())
        m_loop.exec();

    // The loop also returns when the thread is told to quit; the reply may still
    // be running then. Keep serving it until it ends or a stop is requested.
    QThread *self = QThread::currentThread();
    // Stopping a thread takes both calls: quit() gets it out of exec(), and requestInterruption()
    // ends this loop. The timer still runs here, so processEvents() can also deliver the time-out.
    while (m_reply && !m_reply->isFinished()) {
        if (self->isInterruptionRequested()) {
            m_aborted = true;
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (m_reply && !m_reply->isFinished())
            QThread::msleep(2);
    }
    if (m_timer.isActive())
        m_timer.stop();
    return !m_aborted;
}

void VaskLoginHttp::releaseReply()
{
    if (m_timer.isActive())
        m_timer.stop();
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply.data();
    // After an interruption wait() returns with the reply still running, so it is aborted here.
    if (!reply->isFinished()) {
        m_aborted = true;
        reply->abort();
    }
    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    reply->deleteLater();
    m_reply.clear();
}

void VaskLoginHttp::flushJar()
{
    if (m_jar)
        m_jar->flush();
}

void VaskLoginHttp::fillRequest(QNetworkRequest *request)
{
    if (!request)
        return;
    VaskHttp::setStandardHeaders(*request);
}

QString VaskLoginHttp::truncateYunData(const QString &page)
{
    if (page.isEmpty())
        return QString();
    static const QString marker = QStringLiteral("context=");
    const QString text = page.simplified();
    const int start = text.indexOf(marker);
    if (start < 0)
        return QString();

    // A plain brace balance: quoted braces count like any other. A closing brace
    // is looked at one position ahead, so the object ends at p + 1.
    const int length = text.size();
    int opened = 0;
    int closed = 0;
    int end = -1;
    // For context={"a":1} the brace opens at 8. At p = 13 the next character closes it, the counts
    // match at 1, end is 14, and mid(8, 7) returns {"a":1}.
    for (int p = start; p < length; ++p) {
        if (text.at(p) == QLatin1Char('{'))
            ++opened;
        if (p + 1 < length && text.at(p + 1) == QLatin1Char('}'))
            ++closed;
        if (opened == closed && opened != 0) {
            end = p + 1;
            break;
        }
    }
    if (end < 0)
        return QString();
    const int from = start + marker.size();
    if (end < from)
        return QString();
    return text.mid(from, end - from + 1);
}

QString VaskLoginHttp::loggable(const QUrl &url)
{
    // The fragment and any user name and password are dropped along with the query; scheme, host,
    // port and path stay.
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

QString VaskLoginHttp::errorText(QNetworkReply *reply)
{
    if (!reply)
        return QString();
    QString text = reply->errorString();
    const QUrl url = reply->url();
    if (url.hasQuery() || !url.userInfo().isEmpty()) {
        const QString safe = loggable(url);
        // The text may hold the address in its plain, display or percent-encoded form, so each is
        // replaced.
        for (const QString &form : {url.toString(), url.toDisplayString(),
                                    QString::fromUtf8(url.toEncoded())}) {
            text.replace(form, safe);
        }
    }
    return text;
}

QUrl VaskLoginHttp::location(QNetworkReply *reply)
{
    if (!reply || !reply->hasRawHeader("Location"))
        return QUrl();
    return QUrl::fromEncoded(reply->rawHeader("Location").trimmed());
}
