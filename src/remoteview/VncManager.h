#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

class QWindow;
class VncServer;

// Decides which windows are served to VNC viewers: each OpenGL Qt Quick window on its own
// port. One instance, made by the first call of any static operation, on the GUI thread;
// nothing serves until a caller enables the manager or adds a window.
//
// Environment, read when the instance is made: QVNC_GL_PORT (base port, 5900 when unset, not
// a number or outside 0-65535), QVNC_GL_TIMER_INTERVAL (push interval in ms, at least 10;
// 30 when unset) and QVNC_GL_PASSWORD (when set and not empty, the password; else the
// settings' "RemoteView"/"Password", else the factory default).
class VncManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultPort = 5900;
    static constexpr int DefaultTimerInterval = 30;
    static constexpr int MinimumTimerInterval = 10;

    static void setEnabled(bool on);
    static bool isEnabled();

    // True when a server was made for the window: refused for no window, a window that is no
    // Qt Quick window or has no OpenGL surface, a window served already and a port (-1
    // chooses one) that a server listens on already or that is no TCP port.
    static bool addWindow(QWindow *window, int port = -1);
    static void removeWindow(QWindow *window);
    // Ends every server (before the windows go at the end of the program).
    static void removeAllWindows();
    // The window of each server in the order they were made; null where the window is gone.
    static QList<QWindow *> windows();
    // The listening port of the window's server; 0 when it could not listen; -1 without one.
    static int serverPort(QWindow *window);
    static VncServer *server(QWindow *window);

    static int port();
    static void setPort(int port);
    static int timerInterval();
    static void setTimerInterval(int ms);
    static QString name();
    static void setName(const QString &name);
    // Read by the viewers' threads at each authentication.
    static QByteArray password();
    static void setPassword(const QByteArray &password);

    // What the environment (and for the password the settings) give at the instance's making.
    static int portFromEnvironment();
    static int timerIntervalFromEnvironment();
    static QByteArray configuredPassword();

    // The one instance, for its signals.
    static VncManager *instance();

signals:
    void windowServed(QWindow *window, int port);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    VncManager();
    ~VncManager() override;
    static void destroyInstance();

    bool m_enabled = false;
    int m_timerInterval = DefaultTimerInterval;
    QString m_name;
    mutable QMutex m_passwordMutex;
    QByteArray m_password;
    int m_port = DefaultPort;
    QList<VncServer *> m_servers;
};
