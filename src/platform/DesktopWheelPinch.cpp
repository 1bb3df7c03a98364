#include "platform/DesktopWheelPinch.h"

#include <QCoreApplication>
#include <QNativeGestureEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTouchDevice>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

bool isPinchArea(const QQuickItem *item)
{
    // A pinch area's own "enabled" switches its pinch, not the item.
    return item->inherits("QQuickPinchArea") && item->property("enabled").toBool();
}

// A touch at the item's point stops there: it takes presses (a mouse area's own "enabled"
// switches that, like a pinch area's). A text takes them only on a link. (Every item says it
// accepts touch events, and passes on those it does not use.)
bool takesTouches(QQuickItem *item, const QPointF &local)
{
    if (item->acceptedMouseButtons() == Qt::NoButton || !item->property("enabled").toBool())
        return false;
    if (!item->inherits("QQuickText"))
        return true;
    QString link;
    QMetaObject::invokeMethod(item, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, local.x()),
                              Q_ARG(qreal, local.y()));
    return !link.isEmpty();
}

// The window's pop-up layer lies over everything once a pop-up or drawer exists, and passes
// touches on where no pop-up is, unless a modal one is open.
bool isPopUpLayer(const QQuickItem *item)
{
    return item->inherits("QQuickOverlay");
}

bool holdsModalPopUp(const QQuickItem *layer)
{
    for (const QQuickItem *child : layer->childItems()) {
        // A pop-up's item belongs to the pop-up object, which says whether it is modal.
        if (child->isVisible() && child->parent() && child->parent()->property("modal").toBool())
            return true;
    }
    return false;
}

// The topmost item at the scene point that a touch stops at or that pinches, found in the order
// the window hands touches on: children before their parent, higher z and later siblings
// first. Items that take no touches (texts, the cursor's icon, a frame) are looked through.
QQuickItem *touchTargetAt(QQuickItem *item, const QPointF &position)
{
    if (!item->isVisible() || !item->isEnabled())
        return nullptr;
    const QPointF local = item->mapFromScene(position);
    const bool inside = item->contains(local);
    if (item->clip() && !inside)
        return nullptr;
    const bool layer = isPopUpLayer(item);
    if (layer && holdsModalPopUp(item))
        return item;
    QList<QQuickItem *> children = item->childItems();
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
    for (auto child = children.crbegin(); child != children.crend(); ++child) {
        if (QQuickItem *found = touchTargetAt(*child, position))
            return found;
    }
    if (inside && !layer && (isPinchArea(item) || takesTouches(item, local)))
        return item;
    return nullptr;
}

// The pinch area a two-finger touch at the point would reach: the one the touch's item lies in.
QQuickItem *pinchAreaAt(QQuickWindow *window, const QPointF &position)
{
    for (QQuickItem *item = touchTargetAt(window->contentItem(), position); item; item = item->parentItem()) {
        if (isPinchArea(item))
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
    QQuickItem *area = window && angle != 0 ? pinchAreaAt(window, position) : nullptr;
    if (!area)
        return false;
    const double scale = std::pow(NotchScale, angle / 120.0);
    const QPointF global = window->mapToGlobal(position.toPoint());
    const QPointF local = area->mapFromScene(position);
    // A zoom step's value is the change of scale it brings (the pinch area multiplies its scale
    // by 1 + value); the first step only starts the pinch, the second scales it, and the pinch
    // ends where that left it. The steps go to the pinch area itself: the window would hand them
    // to the items over it first, and any of them may keep them.
    const struct { Qt::NativeGestureType type; double value; } steps[] = {
        {Qt::BeginNativeGesture, 0}, {Qt::ZoomNativeGesture, 0}, {Qt::ZoomNativeGesture, scale - 1},
        {Qt::EndNativeGesture, 0}};
    for (const auto &step : steps) {
        QNativeGestureEvent event(step.type, m_device.get(), local, position, global, step.value, 0, 0);
        QCoreApplication::sendEvent(area, &event);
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
