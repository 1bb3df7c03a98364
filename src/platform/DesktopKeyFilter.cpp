#include "platform/DesktopKeyFilter.h"

#include <QEvent>
#include <QKeyEvent>

namespace platform {

DesktopKeyFilter::DesktopKeyFilter(KeySink sink, QObject *parent)
    : QObject(parent)
    , m_sink(std::move(sink))
{
}

bool DesktopKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    int pressCode = -1;
    switch (key->key()) {
    case Qt::Key_F1: pressCode = 2; break;
    case Qt::Key_F2: pressCode = 3; break;
    case Qt::Key_F3: pressCode = 4; break;
    case Qt::Key_F4: pressCode = 5; break;
    case Qt::Key_F5: pressCode = 0; break;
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
    if (type == QEvent::KeyPress)
        m_sink(std::uint8_t(pressCode));
    else if (pressCode == 0)
        m_sink(1);
    return true;
}

} // namespace platform
