#pragma once

#include "TestDeviceRoot.h"

#include <QByteArray>
#include <QStringList>

namespace managers {
class QtApplicationManager;
}

// The running application object after its pre-GUI step, on a fresh device root, with the
// simulated system command runner and the frame dispatch's reports ("frame ID OUTCOME")
// appended to the given list. Create it once the application object exists.
class DispatchApp
{
public:
    explicit DispatchApp(QStringList *reports);
    ~DispatchApp();

    managers::QtApplicationManager *app() const { return m_app; }
    bool ready() const { return m_ready; }

private:
    TestDeviceRoot m_root;
    managers::QtApplicationManager *m_app = nullptr;
    bool m_ready = false;
};

// A battery message of that length with 7400 mV: an empty battery would power the program off.
inline QByteArray chargedBattery(int bytes)
{
    QByteArray data(bytes, '\x01');
    if (bytes >= 2) {
        data[0] = char(7400 & 0xFF);
        data[1] = char(7400 >> 8);
    }
    return data;
}
