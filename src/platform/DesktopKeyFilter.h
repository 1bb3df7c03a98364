#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

namespace platform {

// On the desktop the keyboard stands in for the instrument's keys: F1 to F4 and F5 for the
// power key are taken from the windows and handed on as the co-processor's key codes (2 to 5
// on press; the power key 0 on press and 1 on release), so that they reach the program as key
// frames like on the device. Installed on the application.
//
// A held key is one press and one release. X repeats a held key as release and press pairs of
// one time stamp; the windowing layer marks them as repeats only when it sees the press waiting
// behind the release, so a release is handed on only once no press of that key and time stamp
// followed within RepeatGraceMs; repeats marked as such are dropped at once. A remote viewer
// (docs/remote-view.md) repeats a held key as presses alone: a press of a key held is dropped.
class DesktopKeyFilter : public QObject
{
    Q_OBJECT
public:
    using KeySink = std::function<void(std::uint8_t code)>;

    static constexpr int RepeatGraceMs = 100;

    explicit DesktopKeyFilter(KeySink sink, QObject *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;

    // True while a release is held back for the grace period: until then a code may still come
    // without a further key event.
    bool releaseWaiting() const { return m_pendingKey >= 0; }

private:
    // Hands on the release that waits, if any.
    void releasePending();

    KeySink m_sink;
    QTimer m_grace;
    // The code of the key whose release waits (-1: none) and the release's time stamp.
    int m_pendingKey = -1;
    unsigned long m_pendingTime = 0;
    // The codes of the keys pressed and not released, one bit each.
    std::uint32_t m_held = 0;
};

} // namespace platform
