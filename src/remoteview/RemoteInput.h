#pragma once

#include <QPointF>
#include <Qt>

class QWindow;

// Turns one viewer's RFB pointer and key events into Qt input events for a window, through
// Qt's window-system interface (queued for the GUI thread, so it may be called from the
// viewer's connection thread).
//
// The pressed buttons and the Shift, Control and Alt modifiers are the ones this viewer last
// sent: every viewer keeps its own, and nothing reads the GUI thread's input state.
class RemoteInput
{
public:
    // point in window coordinates; mask is the RFB button mask byte.
    void injectPointerEvent(const QPointF &point, quint8 mask, QWindow *window);
    // keysym as X11 names it; down is true for a press.
    void injectKeyEvent(quint32 keysym, bool down, QWindow *window);

    Qt::MouseButtons buttons() const { return m_buttons; }
    Qt::KeyboardModifiers modifiers() const { return m_modifiers; }

    // Qt key for a keysym of the fixed table (cursor, editing, modifier and keypad keys);
    // 0 when the table does not hold it.
    static int tableKey(quint32 keysym);

private:
    Qt::MouseButtons m_buttons = Qt::NoButton;
    Qt::KeyboardModifiers m_modifiers = Qt::NoModifier;
};
