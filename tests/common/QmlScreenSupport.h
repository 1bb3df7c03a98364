#pragma once

#include <QList>
#include <QPair>
#include <QString>

class QObject;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;

// What the Qt Quick Tests of the screens share: context properties, small QML stand-ins for
// objects that other work completes, and grabs of the test window.
namespace qmlscreens {

struct StandIn
{
    const char *name;
    const char *qml;  // the body of a QtObject
};

// Publishes the objects, then creates each stand-in (parented to the engine) and publishes it.
void publish(QQmlEngine *engine, const QList<QPair<const char *, QObject *>> &objects,
             const StandIn *standIns, int count);

// Saves the window of the item as build/screens/<name>.png.
bool grab(QQuickItem *item, const QString &name);

// The item below root (or root) with that object name, searched in the visual tree: list
// delegates made after a model change have no QObject parent. Null when there is none.
QQuickItem *findItem(QQuickItem *root, const QString &name);

// A shown window of the display's size (800 x 480) holding the main screen's content loader
// "loaderQOV", made in the engine's root context; null (with the reason in error) when it
// cannot be made.
QQuickWindow *createLoaderWindow(QQmlEngine *engine, QString *error);
// The window's content loader.
QObject *loaderOf(QQuickWindow *window);
// The file name of the screen the loader shows.
QString shownScreen(const QObject *loader);
// The item of the shown screen with that object name, or null.
QQuickItem *screenItem(const QObject *loader, const QString &name);
// Presses and releases the mouse at the item's middle, as a finger taps.
void tap(QQuickWindow *window, QQuickItem *item);

} // namespace qmlscreens
