#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QLocalServer;
class QLocalSocket;

namespace platform {

// A Unix socket taking one command per line (UTF-8, trimmed, empty lines skipped); the handler's
// bytes for each line are written back at once. The handler is given a null socket for the lines
// of a client that left before they were worked. The simulated hardware's control sockets use it.
class LineServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<QByteArray(const QString &line, QLocalSocket *socket)>;

    LineServer(const QString &path, Handler handler, QObject *parent = nullptr);
    ~LineServer() override;

    bool isListening() const;
    // Result lines, then the status line ("ok" or "error TEXT").
    static QByteArray reply(const QStringList &lines, const QString &status);

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);

    QLocalServer *m_server;
    Handler m_handler;
    QHash<QLocalSocket *, QByteArray> m_buffers;
};

} // namespace platform
