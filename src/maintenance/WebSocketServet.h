#pragma once

#include <QObject>
#include <QThread>

namespace managers {

// The maintenance websocket server; runs its service loop as its own thread.
class WebSocketServet : public QThread
{
    Q_OBJECT

public:
    explicit WebSocketServet(QObject *parent = nullptr);
};

} // namespace managers
