#pragma once

#include <QObject>
#include <QPointF>

#include <memory>

class QQuickWindow;
class QTouchDevice;

namespace platform {

// On the desktop the mouse wheel stands in for the two-finger pinch of the instrument's touch
// screen: a wheel turned where a two-finger touch would reach a pinch area (through items that
// take no touches, such as the cursor's icon, and through the window's pop-up layer where no
// pop-up is) reaches it as a pinch (begin, scale, end) centred on the pointer, one notch
// forward zooming in by NotchScale and one back zooming out as much, so the screens apply their
// own zoom rules; which axes zoom is the pinch area's to say. Ctrl+wheel gives the same pinch.
// Elsewhere, and where an item that takes touches lies above (a lock layer, a pop-up), the
// wheel stays a wheel (lists scroll). Installed on the application, like the function keys'
// filter.
class DesktopWheelPinch : public QObject
{
    Q_OBJECT
public:
    static constexpr double NotchScale = 1.25;

    explicit DesktopWheelPinch(QObject *parent = nullptr);
    ~DesktopWheelPinch() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // The pinch of one wheel turn (angle in eighths of a degree, 120 a notch) at a point of the
    // window; false when no pinch area is there.
    bool pinch(QQuickWindow *window, const QPointF &position, int angle);

private:
    std::unique_ptr<QTouchDevice> m_device;
};

} // namespace platform
