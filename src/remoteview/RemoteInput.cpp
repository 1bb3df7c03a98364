/*
 * Translates a viewer's pointer masks and keysyms into Qt window-system events. A pointer mask
 * carries the full button state, so each one is compared with the stored buttons to find a press,
 * a release or a plain move. Key events update the stored modifiers, and these go out with later
 * wheel, mouse and key events, which makes the order of the calls matter.
 */
#include "remoteview/RemoteInput.h"

#include <QHash>
#include <QString>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <cctype>

namespace {

// Built when the program starts and only read afterwards.
const QHash<quint32, int> keysymTable = {
    {0xFF61, Qt::Key_Print},     {0xFF13, Qt::Key_Pause},      {0xFF14, Qt::Key_ScrollLock},
    {0xFF67, Qt::Key_Menu},      {0xFF08, Qt::Key_Backspace},  {0xFF09, Qt::Key_Tab},
    {0xFF0D, Qt::Key_Return},    {0xFF1B, Qt::Key_Escape},     {0xFF63, Qt::Key_Insert},
    {0xFFFF, Qt::Key_Delete},    {0xFF50, Qt::Key_Home},       {0xFF57, Qt::Key_End},
    {0xFF55, Qt::Key_PageUp},    {0xFF56, Qt::Key_PageDown},   {0xFF51, Qt::Key_Left},
    {0xFF52, Qt::Key_Up},        {0xFF53, Qt::Key_Right},      {0xFF54, Qt::Key_Down},
    {0xFFE1, Qt::Key_Shift},     {0xFFE2, Qt::Key_Shift},      {0xFFE3, Qt::Key_Control},
    {0xFFE4, Qt::Key_Control},   {0xFFE7, Qt::Key_Meta},       {0xFFE8, Qt::Key_Meta},
    {0xFFE9, Qt::Key_Alt},       {0xFFEA, Qt::Key_Alt},        {0xFF8D, Qt::Key_Return},
    {0xFFAA, Qt::Key_Asterisk},  {0xFFAB, Qt::Key_Plus},       {0xFFAD, Qt::Key_Minus},
    {0xFFAE, Qt::Key_Period},    {0xFFAF, Qt::Key_Slash},      {0xFF95, Qt::Key_Home},
    {0xFF96, Qt::Key_Left},      {0xFF97, Qt::Key_Up},         {0xFF98, Qt::Key_Right},
    {0xFF99, Qt::Key_Down},      {0xFF9A, Qt::Key_PageUp},     {0xFF9B, Qt::Key_PageDown},
    {0xFF9C, Qt::Key_End},       {0xFF9E, Qt::Key_Insert},     {0xFF9F, Qt::Key_Delete},
};

// Mask bits 3 to 6, the four wheel directions.
constexpr quint8 WheelBits = 0x78;

// Keys other than these three, Meta among them, give NoModifier, which tests false in
// injectKeyEvent() and leaves the stored modifiers alone.
Qt::KeyboardModifier modifierOf(int key)
{
    switch (key) {
    case Qt::Key_Shift:
        return Qt::ShiftModifier;
    case Qt::Key_Control:
        return Qt::ControlModifier;
    case Qt::Key_Alt:
        return Qt::AltModifier;
    default:
        return Qt::NoModifier;
    }
}

} // namespace

int RemoteInput::tableKey(quint32 keysym)
{
    return keysymTable.value(keysym, 0);
}

void RemoteInput::injectPointerEvent(const QPointF &point, quint8 mask, QWindow *window)
{
    // A mask with a wheel bit returns before the button comparison, so m_buttons stays as the last
    // mask without one left it.
    if (mask & WheelBits) {
        // Qt counts wheel angles in eighths of a degree, so 120 is one 15-degree notch.
        const int y = (mask & 0x08) ? 120 : (mask & 0x10) ? -120 : 0;
        const int x = (mask & 0x20) ? -120 : (mask & 0x40) ? 120 : 0;
        QWindowSystemInterface::handleWheelEvent(window, point, point, QPoint(0, 0), QPoint(x, y),
                                                 m_modifiers);
        return;
    }

    // The bits are mapped one by one because the orders differ: 0x02 is the middle button here,
    // while Qt::RightButton has the value 2 and Qt::MiddleButton 4.
    Qt::MouseButtons buttons = Qt::NoButton;
    if (mask & 0x01)
        buttons |= Qt::LeftButton;
    if (mask & 0x02)
        buttons |= Qt::MiddleButton;
    if (mask & 0x04)
        buttons |= Qt::RightButton;

    const Qt::MouseButtons previous = m_buttons;
    Qt::MouseButton button = Qt::NoButton;
    QEvent::Type type = QEvent::MouseMove;
    if (previous != buttons) {
        // The exclusive or leaves the button that changed. From left and right (3) to left alone
        // (1) it gives 2, the right button, and as 3 is more than 1 the event is a release.
        button = Qt::MouseButton(int(previous ^ buttons));
        type = int(previous) >= int(buttons) ? QEvent::MouseButtonRelease : QEvent::MouseButtonPress;
    }
    m_buttons = buttons;
    QWindowSystemInterface::handleMouseEvent(window, point, point, buttons, button, type, m_modifiers);
}

void RemoteInput::injectKeyEvent(quint32 keysym, bool down, QWindow *window)
{
    int key = 0;
    bool lowerCase = false;
    if (keysym <= 0xFF) {
        if (!std::isprint(int(keysym)))
            return;
        // Qt's letter keys have the upper-case codes: 0x61 becomes 0x41, Qt::Key_A, and lowerCase
        // remembers to send "a" as the text.
        key = std::toupper(int(keysym));
        lowerCase = quint32(key) != keysym;
    } else if (keysym >= 0xFE50 && keysym <= 0xFE6F) {
        key = Qt::Key_Dead_Grave + int(keysym - 0xFE50);
    } else if (keysym >= 0xFFBE && keysym <= 0xFFE0) {
        // The keysyms and Qt's function keys both run in sequence, so 0xFFC9 is 11 past F1 and
        // gives F12.
        key = Qt::Key_F1 + int(keysym - 0xFFBE);
    } else if (keysym >= 0xFFB0 && keysym <= 0xFFB9) {
        key = '0' + int(keysym - 0xFFB0);
    } else {
        key = tableKey(keysym);
        if (!key)
            return;
    }

    QString text;
    // Control must be the only modifier; with Shift or Alt held as well, the ordinary text below
    // is used.
    if (m_modifiers == Qt::ControlModifier && key >= 'G' && key <= 'M') {
        // Control-G to Control-M are the control characters BEL to CR.
        text = QChar(key - 0x40);
    } else if (key == Qt::Key_Backspace) {
        text = QChar(0x08);
    } else if (key == Qt::Key_Return) {
        text = QChar(0x0D);
    } else if (key >= 0x20 && key <= 0xFF) {
        // Also reached by keypad digits and operators, whose Qt keys are their character codes.
        // Keys such as the arrows lie above 0xFF and get no text.
        text = QChar(lowerCase ? key + 32 : key);
    } else if (const Qt::KeyboardModifier modifier = modifierOf(key)) {
        // The modifier key's own event already carries the changed state.
        if (down)
            m_modifiers |= modifier;
        else
            m_modifiers &= ~Qt::KeyboardModifiers(modifier);
    }

    QWindowSystemInterface::handleKeyEvent(window, down ? QEvent::KeyPress : QEvent::KeyRelease, key,
                                           m_modifiers, text, false, 1);
}
