#include "platform/DesktopWheelPinch.h"

#include <QCoreApplication>
#include <QNativeGestureEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTouchDevice>
#include <QWheelEvent>

#include <cmath>

namespace platform {

namespace {

// The pinch area under the point, if the topmost item there lies in one that takes pinches.
QQuickItem *pinchAreaAt(QQuickWindow *window, const QPointF &position)
{
    QQuickItem *item = window->contentItem();
    for (;;) {
        QQuickItem *child = item->childAt(item->mapFromScene(position).x(), item->mapFromScene(position).y());
        if (!child)
            break;
        item = child;
    }
    for (; item; item = item->parentItem()) {
        // A pinch area's own "enabled" switches its pinch, not the item.
        if (item->inherits("QQuickPinchArea") && item->isVisible()
            && item->property("enabled").toBool())
            return item;
    }
    return nullptr;
}

} // namespace

DesktopWheelPinch::DesktopWheelPinch(QObject *parent)
    : QObject(parent)
    , m_device(std::make_unique<QTouchDevice>())
{
    m_device->setName(QStringLiteral("desktop wheel"));
    m_device->setType(QTouchDevice::TouchPad);
}

DesktopWheelPinch::~DesktopWheelPinch() = default;

bool DesktopWheelPinch::pinch(QQuickWindow *window, const QPointF &position, int angle)
{
    if (!window || angle == 0 || !pinchAreaAt(window, position))
        return false;
    const double scale = std::pow(NotchScale, angle / 120.0);
    const QPointF global = window->mapToGlobal(position.toPoint());
    // A zoom step's value is the change of scale it brings (the pinch area multiplies its scale
    // by 1 + value); the first step only starts the pinch, the second scales it, and the pinch
    // ends where that left it.
    const struct { Qt::NativeGestureType type; double value; } steps[] = {
        {Qt::BeginNativeGesture, 0}, {Qt::ZoomNativeGesture, 0}, {Qt::ZoomNativeGesture, scale - 1},
        {Qt::EndNativeGesture, 0}};
    for (const auto &step : steps) {
        QNativeGestureEvent event(step.type, m_device.get(), position, position, global, step.value, 0, 0);
        QCoreApplication::sendEvent(window, &event);
    }
    return true;
}

bool DesktopWheelPinch::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel || !watched->isWindowType())
        return false;
    auto *window = qobject_cast<QQuickWindow *>(watched);
    auto *wheel = static_cast<QWheelEvent *>(event);
    return pinch(window, wheel->position(), wheel->angleDelta().y());
}

} // namespace platform
