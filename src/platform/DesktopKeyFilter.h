#pragma once

#include <QObject>

#include <cstdint>
#include <functional>

namespace platform {

// On the desktop the keyboard stands in for the instrument's keys: F1 to F4 and F5 for the
// power key are taken from the windows and handed on as the co-processor's key codes (2 to 5
// on press; the power key 0 on press and 1 on release), so that they reach the program as key
// frames like on the device. Auto-repeated events are dropped. Installed on the application.
class DesktopKeyFilter : public QObject
{
    Q_OBJECT
public:
    using KeySink = std::function<void(std::uint8_t code)>;

    explicit DesktopKeyFilter(KeySink sink, QObject *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    KeySink m_sink;
};

} // namespace platform
