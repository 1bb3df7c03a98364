#pragma once

#include <functional>

#include <QImage>
#include <QList>
#include <QPoint>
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

// Every translated text of the screens binds to languageUpdateList.emptyString: where the engine
// has no language list, an empty stand-in is published (the texts stay in German, numbers take
// its decimalMark, ","). publish and createLoaderWindow do this themselves.
void publishLanguageListWhenMissing(QQmlEngine *engine);

// The program's English texts for every tr() from now on (on), or the German ones again.
bool useEnglish(bool on);

// What the window shows (null without a screen).
QImage picture(QQuickWindow *window);

// Saves the window of the item as build/screens/<name>.png.
bool grab(QQuickItem *item, const QString &name);

// The item below root (or root) with that object name, searched in the visual tree: list
// delegates made after a model change have no QObject parent. Null when there is none.
QQuickItem *findItem(QQuickItem *root, const QString &name);
// The same among the items shown (a screen can hold hidden copies, e.g. the channel views off
// the screen).
QQuickItem *findVisibleItem(QQuickItem *root, const QString &name);

// The harness the screens are shown in: an 800 x 480 window of the shell's background colour
// with one Loader, object name "loaderQOV" (the screens navigate through it by that id), made in
// the engine's root context. Null (with the reason in error) when it cannot be made.
QQuickWindow *createLoaderWindow(QQmlEngine *engine, QString *error);
QObject *loaderOf(QQuickWindow *window);

// What a Loader of the harness shows: the file name of its source, and an item of its screen
// by object name (null when there is none).
QString shownScreen(const QObject *loader);
QQuickItem *screenItem(const QObject *loader, const QString &name);

// The middle of the item in its window, once the layout passes that place it (and every item
// around it) have run: a delegate made a moment ago stands at 0,0 until then. Null point when
// there is no item in a window or it is hidden.
QPoint centreOf(QQuickItem *item);

// Touches as the touch screen sends them, with explicit event times that do not depend on how
// late the events are worked: a tap is a press and a release 50 ms apart. False without an item
// in a window.
bool tap(QQuickItem *item);
void tapAt(QQuickWindow *window, const QPoint &point);

// A tap on a key of the on-screen keyboard as a touch event: its keys take touches as such, and
// a mouse press there makes a touch point that Qt Quick never deletes. False without an item in
// a window.
bool touchKey(QQuickItem *key);

// Presses the item's middle until held() is true (the screen took the press as a long one),
// then lets go; the release carries the time the press was held. False when held() never came.
bool pressAndHold(QQuickItem *item, const std::function<bool()> &held);

} // namespace qmlscreens
