// The control sockets' line server against clients that do not wait for their answers: a client
// that sends its commands and closes at once leaves the server answering into a closed socket.
#include "TestDeviceRoot.h"
#include "platform/LineServer.h"
#include "platform/SimulatedSticks.h"

#include <QLocalSocket>
#include <QtTest>

using platform::LineServer;
using platform::SimulatedSticks;

class TestLineServer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void clientClosingAtOnce_data();
    void clientClosingAtOnce();

private:
    // Sends one line and reads the lines up to the status line.
    QStringList ask(const QByteArray &line);

    std::unique_ptr<TestDeviceRoot> m_root;
    std::unique_ptr<LineServer> m_server;
    QString m_path;
    QStringList m_handled;
};

void TestLineServer::init()
{
    m_root.reset(new TestDeviceRoot);
    m_path = m_root->path(QStringLiteral("/run/lines.sock"));
    m_handled.clear();
    // The sticks' own commands, as the co-processor's control socket runs them.
    m_server.reset(new LineServer(m_path, [this](const QString &line, QLocalSocket *) {
        m_handled << line;
        QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString status = words.value(0) == QLatin1String("stick")
                                   ? SimulatedSticks::command(words.mid(1))
                                   : QStringLiteral("error unknown command");
        return LineServer::reply({}, status);
    }));
    QVERIFY(m_server->isListening());
}

void TestLineServer::cleanup()
{
    m_server.reset();
    SimulatedSticks::command({QStringLiteral("pull"), QStringLiteral("A")});
    m_root.reset();
}

QStringList TestLineServer::ask(const QByteArray &line)
{
    QLocalSocket socket;
    socket.connectToServer(m_path);
    QStringList lines;
    if (!socket.waitForConnected())
        return {QStringLiteral("no connection")};
    socket.write(line + '\n');
    // The server lives on this thread: its loop runs while the answer is awaited.
    QSignalSpy answered(&socket, &QLocalSocket::readyRead);
    while (answered.wait()) {
        while (socket.canReadLine()) {
            lines << QString::fromUtf8(socket.readLine()).trimmed();
            if (lines.last() == QLatin1String("ok") || lines.last().startsWith(QLatin1String("error")))
                return lines;
        }
    }
    return lines << QStringLiteral("no status line");
}

void TestLineServer::clientClosingAtOnce_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QStringList>("handled");
    QTest::addColumn<QStringList>("sticks"); // "stick list" afterwards, without its status line
    QTest::newRow("one line") << QByteArray("stick plug A\n") << QStringList{"stick plug A"}
                              << QStringList{"A"};
    QTest::newRow("plug, then pull") << QByteArray("stick plug A\nstick pull A\n")
                                     << QStringList{"stick plug A", "stick pull A"} << QStringList{};
    QTest::newRow("three lines, an unknown one between")
        << QByteArray("stick plug A\nhello\nstick pull A\n")
        << QStringList{"stick plug A", "hello", "stick pull A"} << QStringList{};
    QTest::newRow("a line cut by the close") << QByteArray("stick plug A\nstick pu")
                                             << QStringList{"stick plug A"} << QStringList{"A"};
}

// The client's bytes and its close are both there before the server reads: the answer to the
// first line already fails, and the connection ends while the server is still at that line.
void TestLineServer::clientClosingAtOnce()
{
    QFETCH(QByteArray, sent);
    QFETCH(QStringList, handled);
    QFETCH(QStringList, sticks);

    for (int client = 0; client < 3; ++client) {
        m_handled.clear();
        {
            QLocalSocket socket;
            socket.connectToServer(m_path);
            QVERIFY(socket.waitForConnected());
            QCOMPARE(socket.write(sent), qint64(sent.size()));
            QVERIFY(socket.flush());
            QCOMPARE(socket.bytesToWrite(), qint64(0));
        }
        QTRY_COMPARE(m_handled, handled);
        // Still serving: the next client gets its answers, and the commands took effect.
        QStringList listed = ask("stick list");
        QCOMPARE(listed.takeLast(), QStringLiteral("ok"));
        QStringList names;
        for (const QString &l : qAsConst(listed))
            names << l.section(QLatin1Char(' '), 1, 1);
        QCOMPARE(names, sticks);
        SimulatedSticks::command({QStringLiteral("pull"), QStringLiteral("A")});
    }
}

QTEST_MAIN(TestLineServer)
#include "tst_lineserver.moc"
