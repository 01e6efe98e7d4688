#pragma once

#include <QUrl>

#include "downloader/DLTaskInfo.h"

namespace DURovevizadu {

class DLTaskPeer;

// One segment of a running download and the connection that fetches it.
struct DLTaskSlot {
    // Where the segment's connection is; every transition is made by the task.
    enum class State {
        Idle,            // no connection yet (a segment not started, or complete from the start)
        Receiving,       // its connection is open
        Silent,          // its connection received nothing for too long and is being dropped
        WaitingRetry,    // its connection broke; a new one opens after a pause
        WaitingServer,   // the server asked to come back later (429, 503); a new one opens then
        Ended            // its connection's end has been handled: complete, or the task failed
    };

    int id = 0;
    DLTaskPeerInfo segment;     // its range; completedCount is not kept up to date
    DLTaskPeer *peer = nullptr; // the current connection, possibly ended
    int manager = -1;           // the network access manager its connection uses
    State state = State::Idle;
    quint64 stored = 0;         // bytes of the segment in the partial file
    quint64 best = 0;           // the most it held in this run
    int retries = 0;
    int serverWaits = 0;        // answers in a row that asked to wait
    int rangeRefusals = 0;      // answers in a row that ignored the range
    int redirects = 0;
    QUrl url;                   // where its next request goes
    qint64 windowBytes = 0;     // received since the last tick
    double speed = -1;          // bytes per second, -1 while unknown
    bool speedKnown = false;    // measured over a second at least
    qint64 startedAt = 0;       // DLTimings::nowMs() when its connection started
    qint64 firstByteAfterMs = -1; // how long its connection waited for the first byte
    quint64 storedAtStart = 0;

    // Holds one of the task's connections: receiving, or waiting to open one again.
    bool busy() const { return state != State::Idle && state != State::Ended; }
    // Not receiving: a pause for a retry or for the server, or a silent connection.
    bool stuck() const
    {
        return state == State::Silent || state == State::WaitingRetry || state == State::WaitingServer;
    }
    bool waiting() const { return state == State::WaitingRetry || state == State::WaitingServer; }
};

} // namespace DURovevizadu
