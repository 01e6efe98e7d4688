/*
 * Keeps accounts, login tokens, captcha answers and sessions in hash tables behind one mutex. A
 * login token starts without a user, bindUser attaches one, and createSession produces the id and
 * check values that session() later compares with a request's cookies. Tokens and captchas live in
 * memory only and are capped in number. Sessions are also written to a file when a state directory
 * is given, and the constructor reads them back.
 */
#include "emulator/Passport.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QRandomGenerator>

#include "emulator/HttpUtil.h"
#include "emulator/StateFile.h"

namespace {
// Old tokens and codes are forgotten so a long demo run does not grow without end.
constexpr int kMaxPending = 2000;

// Stores the pair and evicts the oldest keys beyond the limit: with 2000 pending, the 2001st
// pushes out the first. The caller holds the mutex, because hash and order must change together.
// Keys must be new; a repeated key would stand in the order twice and be evicted at its earlier
// place.
template<typename Hash>
void remember(Hash &hash, QStringList &order, const QString &key, const typename Hash::mapped_type &value)
{
    hash.insert(key, value);
    order.append(key);
    while (order.size() > kMaxPending)
        hash.remove(order.takeFirst());
}
} // namespace

const char *Passport::sessionCookieName()
{
    return "NSID";
}

const char *Passport::sessionCheckCookieName()
{
    return "NSCHECK";
}

const char *Passport::preferenceCookieName()
{
    return "NPREF";
}

Passport::Passport(const QString &stateDir, qint64 sessionSeconds)
    : m_sessionSeconds(sessionSeconds > 0 ? sessionSeconds : kDefaultSessionSeconds)
{
    // An empty directory leaves m_sessionFile empty, which saveSessions takes as "do not persist".
    // The lifetime is already set by the initializer list, as loadSessions needs it to drop
    // expired entries.
    if (!stateDir.isEmpty()) {
        m_sessionFile = stateDir + QStringLiteral("/sessions.json");
        loadSessions();
    }
    // Inserted first, so a fixture loaded later can replace either one by using the same user
    // name.
    m_accounts.insert(QStringLiteral("demo"), {QStringLiteral("demo"), QStringLiteral("demo-password"), false});
    m_accounts.insert(QStringLiteral("captcha"), {QStringLiteral("captcha"), QStringLiteral("captcha-password"), true});
}

QString Passport::loadAccounts(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read accounts file %1").arg(filePath);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("accounts file %1: %2").arg(filePath, error.errorString());
    // An object without an "accounts" array gives an empty list, which counts as success and adds
    // nothing.
    const QJsonArray list = doc.isArray() ? doc.array() : doc.object().value(QStringLiteral("accounts")).toArray();
    // Taken only after reading and parsing, so other threads do not wait for the disk.
    QMutexLocker locker(&m_mutex);
    for (const QJsonValue &v : list) {
        const QJsonObject o = v.toObject();
        Account a;
        a.username = o.value(QStringLiteral("username")).toString();
        a.password = o.value(QStringLiteral("password")).toString();
        a.captcha = o.value(QStringLiteral("captcha")).toBool();
        if (a.username.isEmpty())
            return QStringLiteral("accounts file %1: an account without \"username\"").arg(filePath);
        m_accounts.insert(a.username, a);
    }
    return QString();
}

std::optional<Passport::Account> Passport::account(const QString &username) const
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_accounts.constFind(username);
    if (it == m_accounts.constEnd())
        return std::nullopt;
    // A copy, so the caller can use it after the lock is released.
    return *it;
}

QString Passport::issueLoginToken()
{
    const QString token = HttpUtil::randomToken(32, true);
    QMutexLocker locker(&m_mutex);
    remember(m_loginTokens, m_tokenOrder, token, QString());
    return token;
}

// Tells a known token without a user from an unknown one; userOfToken returns an empty text for
// both.
bool Passport::isLoginToken(const QString &token) const
{
    QMutexLocker locker(&m_mutex);
    return !token.isEmpty() && m_loginTokens.contains(token);
}

// Overwrites the value directly instead of through remember, since the token already has its place
// in m_tokenOrder. Unknown or evicted tokens are ignored rather than added.
void Passport::bindUser(const QString &token, const QString &username)
{
    QMutexLocker locker(&m_mutex);
    if (m_loginTokens.contains(token))
        m_loginTokens.insert(token, username);
}

QString Passport::userOfToken(const QString &token) const
{
    QMutexLocker locker(&m_mutex);
    return m_loginTokens.value(token);
}

QString Passport::newCaptcha()
{
    // No 0/O, 1/I/L: the answer must be readable from the picture.
    static const char alphabet[] = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
    QString answer;
    // The array size includes the terminating null, hence the minus one: 31 characters, indexes 0
    // to 30.
    for (int i = 0; i < 4; ++i)
        answer.append(QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))]));
    const QString code = QStringLiteral("cap") + HttpUtil::randomToken(37);
    QMutexLocker locker(&m_mutex);
    remember(m_captchas, m_captchaOrder, code, answer);
    return code;
}

QString Passport::captchaAnswer(const QString &code) const
{
    QMutexLocker locker(&m_mutex);
    return m_captchas.value(code);
}

void Passport::dropCaptcha(const QString &code)
{
    QMutexLocker locker(&m_mutex);
    m_captchas.remove(code);
    // The order list must lose the code too, or dropped captchas would still count towards the
    // limit and evict live ones early.
    m_captchaOrder.removeOne(code);
}

Passport::Session Passport::createSession(const QString &username)
{
    Session s;
    s.username = username;
    s.id = HttpUtil::randomToken(96);
    s.check = HttpUtil::randomToken(64, true);
    s.qzstoken = HttpUtil::randomToken(32, true);
    s.created = QDateTime::currentSecsSinceEpoch();
    QMutexLocker locker(&m_mutex);
    m_sessions.insert(s.id, s);
    saveSessions();
    return s;
}

// Needs both cookies: the id finds the session and the check value must equal the stored one. An
// expired session is refused here but stays in the table.
std::optional<Passport::Session> Passport::session(const QMap<QString, QString> &cookies) const
{
    const QString id = cookies.value(QLatin1String(sessionCookieName()));
    if (id.isEmpty())
        return std::nullopt;
    QMutexLocker locker(&m_mutex);
    const auto it = m_sessions.constFind(id);
    if (it == m_sessions.constEnd() || it->check != cookies.value(QLatin1String(sessionCheckCookieName()))
        || !isCurrent(*it))
        return std::nullopt;
    return *it;
}

void Passport::expire(const QString &id)
{
    QMutexLocker locker(&m_mutex);
    // The file is rewritten only if the id was known.
    if (m_sessions.remove(id) > 0)
        saveSessions();
}

// Age counts from creation and use does not extend it. With the default of 604800 seconds, a
// session aged 604799 is still valid and one aged 604800 is not.
bool Passport::isCurrent(const Session &session) const
{
    return QDateTime::currentSecsSinceEpoch() - session.created < m_sessionSeconds;
}

// Takes no lock because only the constructor calls it, before another thread can reach the object.
void Passport::loadSessions()
{
    const QJsonArray list = StateFile::read(m_sessionFile);
    for (const QJsonValue &v : list) {
        const QJsonObject o = v.toObject();
        Session s;
        s.username = o.value(QStringLiteral("username")).toString();
        s.id = o.value(QStringLiteral("id")).toString();
        s.check = o.value(QStringLiteral("check")).toString();
        s.qzstoken = o.value(QStringLiteral("qzstoken")).toString();
        s.created = qint64(o.value(QStringLiteral("created")).toDouble());
        if (!s.id.isEmpty() && !s.check.isEmpty() && isCurrent(s))
            m_sessions.insert(s.id, s);
    }
}

// Called with the mutex held.
void Passport::saveSessions() const
{
    if (m_sessionFile.isEmpty())
        return;
    QJsonArray list;
    // Expired sessions are left out, so the file shrinks at the next save although the table keeps
    // them.
    for (const Session &s : m_sessions) {
        if (!isCurrent(s))
            continue;
        list.append(QJsonObject{{QStringLiteral("username"), s.username},
                                {QStringLiteral("id"), s.id},
                                {QStringLiteral("check"), s.check},
                                {QStringLiteral("qzstoken"), s.qzstoken},
                                {QStringLiteral("created"), s.created}});
    }
    StateFile::write(m_sessionFile, list);
}
