#include "platform/DesktopKeyFilter.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>

namespace platform {

namespace {
constexpr std::uint8_t kPowerDown = 0;
constexpr std::uint8_t kPowerUp = 1;
} // namespace

DesktopKeyFilter::DesktopKeyFilter(KeySink sink, QObject *parent)
    : QObject(parent)
    , m_sink(std::move(sink))
{
    m_grace.setSingleShot(true);
    m_grace.setInterval(RepeatGraceMs);
    connect(&m_grace, &QTimer::timeout, this, &DesktopKeyFilter::releasePending);
}

void DesktopKeyFilter::releasePending()
{
    m_grace.stop();
    const int key = m_pendingKey;
    m_pendingKey = -1;
    if (key >= 0)
        m_held &= ~(1u << key);
    if (key == kPowerDown)
        m_sink(kPowerUp);
}

bool DesktopKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // A release that went to another application's window never comes: what was held is
    // forgotten when ours lose the keyboard.
    if (type == QEvent::ApplicationStateChange && QGuiApplication::applicationState() != Qt::ApplicationActive) {
        releasePending();
        m_held = 0;
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    int pressCode = -1;
    switch (key->key()) {
    case Qt::Key_F1: pressCode = 2; break;
    case Qt::Key_F2: pressCode = 3; break;
    case Qt::Key_F3: pressCode = 4; break;
    case Qt::Key_F4: pressCode = 5; break;
    case Qt::Key_F5: pressCode = kPowerDown; break;
    default: return false;
    }
    if (type == QEvent::ShortcutOverride)
        return false;
    // A key event reaches the window first and its items after; act once, on the window, and
    // keep the key from the items: the screens hear it through the key frames.
    if (!watched->isWindowType())
        return true;
    if (key->isAutoRepeat())
        return true;
    if (type == QEvent::KeyRelease) {
        releasePending();
        m_pendingKey = pressCode;
        m_pendingTime = key->timestamp();
        m_grace.start();
        return true;
    }
    // The press of a repeat pair; events without a time stamp are never taken for one.
    if (pressCode == m_pendingKey && m_pendingTime != 0 && key->timestamp() == m_pendingTime) {
        m_grace.stop();
        m_pendingKey = -1;
        return true;
    }
    releasePending();
    // A remote viewer repeats a held key as presses without releases: the key is still held.
    if (m_held & (1u << pressCode))
        return true;
    m_held |= 1u << pressCode;
    m_sink(std::uint8_t(pressCode));
    return true;
}

} // namespace platform
