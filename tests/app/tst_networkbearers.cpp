#include "app/NetworkBearers.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusVirtualObject>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <memory>

// A QML network request while the system bus holds a "net.connman" that never answers: a
// private bus daemon stands in for the system bus, and a helper process (this program, started
// with --hung-connman) owns the name and swallows every call.
namespace {

const char HelperArgument[] = "--hung-connman";

// Takes every call to every path and never answers it.
class Swallower : public QDBusVirtualObject
{
public:
    QString introspect(const QString &) const override { return QString(); }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override { return true; }
};

int runHungConnman(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS"),
                                                        QStringLiteral("hung"));
    Swallower swallower;
    if (!bus.registerVirtualObject(QStringLiteral("/"), &swallower, QDBusConnection::SubPath)
        || !bus.registerService(QStringLiteral("net.connman")))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

// An image and a request from a script, both from a local web server (%1 is its port).
const char RequestQml[] =
    "import QtQuick 2.15\n"
    "Item {\n"
    "    property string status: \"waiting\"\n"
    "    Image { source: \"http://127.0.0.1:%1/logo.png\" }\n"
    "    Component.onCompleted: {\n"
    "        var request = new XMLHttpRequest();\n"
    "        request.onreadystatechange = function() {\n"
    "            if (request.readyState === XMLHttpRequest.DONE)\n"
    "                status = \"done \" + request.status;\n"
    "        };\n"
    "        request.open(\"GET\", \"http://127.0.0.1:%1/info\");\n"
    "        request.send();\n"
    "    }\n"
    "}\n";

// Whether a library of that name is mapped into this process.
bool isLoaded(const QByteArray &name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

} // namespace

class TestNetworkBearers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_bus.setProgram(QStringLiteral("dbus-daemon"));
        m_bus.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                            QStringLiteral("--print-address=1"),
                            QStringLiteral("--address=unix:path=") + m_dir.path() + QStringLiteral("/bus")});
        m_bus.start();
        if (!m_bus.waitForStarted(30000))
            QSKIP("dbus-daemon is not installed");
        QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 30000);
        const QByteArray address = m_bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        // Set before anything in this process uses the system bus.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);

        // The path it was started by: the executable it resolves to holds every test of the
        // folder and picks this one by that name.
        m_helper.setProgram(QCoreApplication::arguments().constFirst());
        m_helper.setArguments({QString::fromLatin1(HelperArgument)});
        m_helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_helper.start();
        QVERIFY(m_helper.waitForStarted(30000));
        QTRY_VERIFY_WITH_TIMEOUT(m_helper.canReadLine(), 30000);
        QCOMPARE(m_helper.readLine().trimmed(), QByteArray("ready"));
        QVERIFY(QDBusConnection::systemBus().interface()->isServiceRegistered(QStringLiteral("net.connman")));
    }

    void cleanupTestCase()
    {
        for (QProcess *p : {&m_helper, &m_bus}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(30000)) {
                    p->kill();
                    p->waitForFinished();
                }
            }
        }
    }

    // With the bearer plugins kept out, QML's first network requests go out at once and the
    // GUI thread never waits on the silent bus service.
    void qmlRequestsDoNotWaitForTheBus()
    {
        managers::keepBearerPluginsUnloaded();

        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QByteArray requests;
        std::vector<std::unique_ptr<QTcpSocket>> peers;
        connect(&server, &QTcpServer::newConnection, [&] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                peers.emplace_back(s);
                connect(s, &QTcpSocket::readyRead, [&requests, s] {
                    const QByteArray data = s->readAll();
                    requests += data;
                    if (data.contains("\r\n\r\n"))
                        s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                });
            }
        });

        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(QString::fromLatin1(RequestQml).arg(server.serverPort()).toUtf8(), QUrl());
        std::unique_ptr<QObject> item(component.create());
        QVERIFY2(item, qPrintable(component.errorString()));
        // Well below the bus's 25 s call limit, which a waiting GUI thread would sit out.
        QTRY_VERIFY_WITH_TIMEOUT(requests.contains("GET /info") && requests.contains("GET /logo.png")
                                     && item->property("status").toString() == QLatin1String("done 404"),
                                 15000);
        QVERIFY(!isLoaded("libqconnmanbearer"));
        QVERIFY(!isLoaded("libqnmbearer"));
    }

private:
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_helper;
};

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], HelperArgument) == 0)
        return runHungConnman(argc, argv);
    QGuiApplication app(argc, argv);
    TestNetworkBearers test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_networkbearers.moc"
