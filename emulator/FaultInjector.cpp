/*
 * Holds the armed faults and hands each request the ones that act on it, counting down their uses.
 * One mutex guards the list, the counters and the shutdown flag, so requests on several threads
 * can share the object. Waiting requests sleep on a condition variable and watch a generation
 * number; reset() and shutdown() raise it to wake them all.
 */
#include "emulator/FaultInjector.h"

#include <chrono>

namespace {
struct ModeName {
    FaultInjector::Mode mode;
    const char *name;
};
// Both name lookups read this table. A mode without an entry cannot be found by name, and
// modeName() returns an empty string for it.
const ModeName kModes[] = {
    {FaultInjector::Latency, "latency"},
    {FaultInjector::Silent, "silent"},
    {FaultInjector::Status, "status"},
    {FaultInjector::Redirect, "redirect"},
    {FaultInjector::RedirectLoop, "redirect-loop"},
    {FaultInjector::Location200, "location200"},
    {FaultInjector::Drop, "drop"},
    {FaultInjector::IgnoreRange, "ignore-range"},
    {FaultInjector::WrongRange, "wrong-range"},
    {FaultInjector::Throttle, "throttle"},
    {FaultInjector::LoginNoMarker, "login-no-marker"},
    {FaultInjector::ExpireSession, "expire-session"},
    {FaultInjector::Reply, "reply"},
};
} // namespace

// Leaves *mode untouched when the name is unknown.
bool FaultInjector::modeFromName(const QString &name, Mode *mode)
{
    for (const ModeName &m : kModes) {
        if (name == QLatin1String(m.name)) {
            *mode = m.mode;
            return true;
        }
    }
    return false;
}

QString FaultInjector::modeName(Mode mode)
{
    for (const ModeName &m : kModes) {
        if (m.mode == mode)
            return QLatin1String(m.name);
    }
    return QString();
}

// The caller's id is ignored. Numbering continues after reset(), so ids are not reused.
int FaultInjector::arm(const Fault &fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Fault f = fault;
    f.id = m_nextId++;
    m_faults.append(f);
    return f.id;
}

void FaultInjector::reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.clear();
    ++m_generation;
    m_wake.notify_all();
}

void FaultInjector::shutdown()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Nothing clears this flag, so every later sleep() returns false at once.
    m_shutdown = true;
    ++m_generation;
    m_wake.notify_all();
}

bool FaultInjector::appliesTo(const Fault &fault, const RequestFacts &facts)
{
    const QString &subject = fault.prefix.contains(QLatin1Char('?')) ? facts.target : facts.path;
    if (!subject.startsWith(fault.prefix))
        return false;
    if (!fault.paramName.isEmpty()) {
        // A parameter may be repeated; one matching pair is enough.
        bool matched = false;
        for (const auto &item : facts.query)
            matched = matched || (item.first == fault.paramName && item.second == fault.paramValue);
        if (!matched)
            return false;
    }
    switch (fault.mode) {
    case Drop:
    case Throttle:
        return facts.getsBody;
    case IgnoreRange:
    case WrongRange:
        return facts.rangeGet;
    case LoginNoMarker:
        return facts.loginForm;
    default:
        return true;
    }
}

QList<FaultInjector::Fault> FaultInjector::take(const RequestFacts &facts)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<Fault> taken;
    for (int i = 0; i < m_faults.size();) {
        Fault &f = m_faults[i];
        if (!appliesTo(f, facts)) {
            ++i;
            continue;
        }
        // Copied before the countdown, so the caller sees the count as it was. A count of 2 serves
        // two requests and is then removed; 0 skips the countdown and stays. After a removal the
        // index stands still because the next fault has moved into its place.
        taken.append(f);
        if (f.remaining > 0 && --f.remaining == 0)
            m_faults.removeAt(i);
        else
            ++i;
    }
    return taken;
}

bool FaultInjector::sleep(qint64 ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_shutdown)
        return false;
    const quint64 generation = m_generation;
    const auto changed = [this, generation] { return m_generation != generation; };
    if (ms < 0) {
        m_wake.wait(lock, changed);
        return false;
    }
    // wait_for() returns true when the generation changed, hence the negation: true means the full
    // time passed.
    return !m_wake.wait_for(lock, std::chrono::milliseconds(ms), changed);
}
