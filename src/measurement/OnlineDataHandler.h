#pragma once

#include <QByteArray>

// What the measurement engine needs of the PC link's online-measurement handler: a place for
// the packets of a running online feed. The engine calls sendOnlineData on its own thread, once
// per packet; an implementation passes the bytes on (to its own thread, queued) and returns.
//
// The engine keeps a plain pointer: an implementation that goes away before the engine stops
// the feed takes itself back with MeasurementManager::clearOnlineModeHandler first (in its
// destructor), which waits for a packet being handed over.
class OnlineDataHandler
{
public:
    virtual ~OnlineDataHandler() = default;
    virtual void sendOnlineData(QByteArray data) = 0;
};
