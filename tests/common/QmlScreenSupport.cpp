/*
 * Builds a window around a Loader, publishes the context objects that screens expect, finds items
 * by object name and sends them touches. Every touch on an item goes through centreOf(), which
 * waits for the layout to settle and gives a null point when the item cannot be touched. Mouse
 * touches share QTest's clock, which each event moves forward, so their order in time holds across
 * calls. The objects created here from QML text are owned by the engine.
 */
#include "QmlScreenSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>
#include <QTranslator>
#include <QtQuickTest/quicktest.h>
#include <QUrl>

namespace qmlscreens {

bool useEnglish(bool on)
{
    static QTranslator english;
    if (!on) {
        QCoreApplication::removeTranslator(&english);
        return true;
    }
    // The translator is static and keeps its catalogue, so the file is loaded once and switching
    // on again only installs it.
    if (english.isEmpty() && !english.load(QStringLiteral(QOVII_BINARY_DIR "/translations/QOVII_en.qm")))
        return false;
    return QCoreApplication::installTranslator(&english);
}

void publishLanguageListWhenMissing(QQmlEngine *engine)
{
    QQmlContext *context = engine->rootContext();
    // An object already published under this name is kept, so a test can supply its own language
    // list beforehand.
    if (context->contextProperty(QStringLiteral("languageUpdateList")).isValid())
        return;
    QQmlComponent component(engine);
    component.setData("import QtQml 2.15\nQtObject { property string emptyString: ''; "
                      "property string languageSelectedNameQString: 'Deutsch'; "
                      "property string decimalMark: ','; property var numberLocale: Qt.locale('de_DE') }",
                      QUrl());
    QObject *object = component.create();
    if (!object)
        qFatal("languageUpdateList: %s", qPrintable(component.errorString()));
    object->setParent(engine);
    context->setContextProperty(QStringLiteral("languageUpdateList"), object);
}

void publish(QQmlEngine *engine, const QList<QPair<const char *, QObject *>> &objects,
             const StandIn *standIns, int count)
{
    QQmlContext *context = engine->rootContext();
    // These objects stay the caller's: a context property takes no ownership, so they must live as
    // long as screens use them.
    for (const auto &object : objects)
        context->setContextProperty(QString::fromLatin1(object.first), object.second);
    for (int i = 0; i < count; ++i) {
        QQmlComponent component(engine);
        component.setData(QByteArray("import QtQml 2.15\nQtObject { ") + standIns[i].qml + " }", QUrl());
        QObject *object = component.create();
        if (!object)
            qFatal("%s: %s", standIns[i].name, qPrintable(component.errorString()));
        object->setParent(engine);
        context->setContextProperty(QString::fromLatin1(standIns[i].name), object);
    }
    publishLanguageListWhenMissing(engine);
}

QImage picture(QQuickWindow *window)
{
    if (!window || !window->screen())
        return QImage();
    // Offscreen with the software scene graph only the screen's grab has the picture.
    QImage image = window->grabWindow();
    if (image.isNull())
        image = window->screen()->grabWindow(window->winId(), 0, 0, window->width(), window->height()).toImage();
    return image;
}

bool grab(QQuickItem *item, const QString &name)
{
    const QImage image = picture(item ? item->window() : nullptr);
    const QString folder = QStringLiteral(QOVII_BINARY_DIR "/screens");
    QDir().mkpath(folder);
    return !image.isNull() && image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Depth first, starting with the root itself: of several items with the same name the first one
// met is returned.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

QQuickItem *findVisibleItem(QQuickItem *root, const QString &name)
{
    // A hidden item ends the search of its whole branch, so where a name occurs twice the copy on
    // show is found.
    if (!root || !root->isVisible())
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findVisibleItem(child, name))
            return found;
    }
    return nullptr;
}

QQuickWindow *createLoaderWindow(QQmlEngine *engine, QString *error)
{
    publishLanguageListWhenMissing(engine);
    static const char *const harness = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
Window {
    width: 800
    height: 480
    visible: true
    color: "#e9eaec"
    Loader { id: loaderQOV; objectName: "loaderQOV"; width: 800; height: 480 }
}
)";
    QQmlComponent component(engine);
    // The made-up address gives the harness a base in the resources, against which its relative
    // urls resolve.
    component.setData(harness, QUrl(QStringLiteral("qrc:/harness.qml")));
    // The cast also gives null when creation failed; the reason is then in the component's error
    // string.
    auto *window = qobject_cast<QQuickWindow *>(component.create(engine->rootContext()));
    if (!window && error)
        *error = component.errorString();
    return window;
}

QObject *loaderOf(QQuickWindow *window)
{
    return window ? window->findChild<QObject *>(QStringLiteral("loaderQOV")) : nullptr;
}

QString shownScreen(const QObject *loader)
{
    return loader->property("source").toUrl().fileName();
}

QQuickItem *screenItem(const QObject *loader, const QString &name)
{
    // With nothing loaded the Loader's item is null, and findItem() answers null for it.
    return findItem(qvariant_cast<QQuickItem *>(loader->property("item")), name);
}

QPoint centreOf(QQuickItem *item)
{
    if (!item || !item->window() || !item->isVisible())
        return QPoint();
    // Positioners and layouts place their children while polishing, so a pending polish of the
    // item or of a parent could still move it. Each one is waited for before the position is read,
    // or the touch would land beside the item.
    for (QQuickItem *i = item; i; i = i->parentItem()) {
        if (QQuickTest::qIsPolishScheduled(i) && !QQuickTest::qWaitForItemPolished(i, 30000))
            return QPoint();
    }
    // An item of 100 by 40 whose corner lies at (200, 300) in the scene gives (250, 320).
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

namespace {

// The time of the next touch: QTest's own mouse clock, so that its events and these stay in
// order, and far enough on that no two touches make a double click.
int nextTouchTime()
{
    QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval;
    return QTest::lastMouseTimestamp;
}

// buttons is what is still down after the event, so a release passes NoButton, while the button
// that changed is the left one in both cases.
void send(QQuickWindow *window, const QPoint &point, QEvent::Type type, Qt::MouseButtons buttons, int time)
{
    qt_handleMouseEvent(window, point, window->mapToGlobal(point), buttons, Qt::LeftButton, type,
                        Qt::NoModifier, time);
    // The next touch counts from here: after a release at 1050 it is stamped 1050 plus the double
    // click interval.
    QTest::lastMouseTimestamp = time;
}

} // namespace

void tapAt(QQuickWindow *window, const QPoint &point)
{
    const int pressed = nextTouchTime();
    send(window, point, QEvent::MouseButtonPress, Qt::LeftButton, pressed);
    // The 50 ms exist only in the time stamp; nothing waits for them.
    send(window, point, QEvent::MouseButtonRelease, Qt::NoButton, pressed + 50);
    QCoreApplication::processEvents();
}

bool tap(QQuickItem *item)
{
    const QPoint centre = centreOf(item);
    if (centre.isNull())
        return false;
    tapAt(item->window(), centre);
    return true;
}

bool touchKey(QQuickItem *key)
{
    // One device serves all calls, as a touch device stays registered once created.
    static QTouchDevice *const screen = QTest::createTouchDevice();
    const QPoint centre = centreOf(key);
    if (centre.isNull())
        return false;
    QQuickWindow *window = key->window();
    // The sequence sends its events when the temporary object dies at the end of the statement, so
    // press and release need a statement each to arrive as two events.
    QTest::touchEvent(window, screen).press(0, centre, window);
    QTest::touchEvent(window, screen).release(0, centre, window);
    return true;
}

bool pressAndHold(QQuickItem *item, const std::function<bool()> &held)
{
    const QPoint centre = centreOf(item);
    if (centre.isNull())
        return false;
    QQuickWindow *window = item->window();
    const int pressed = nextTouchTime();
    QElapsedTimer clock;
    clock.start();
    send(window, centre, QEvent::MouseButtonPress, Qt::LeftButton, pressed);
    // Runs the event loop, so the timers that recognise a hold can fire while the button is down.
    const bool ok = QTest::qWaitFor(held, 30000);
    // Sent after a timeout too, so that no press is left over for the next touch. Its stamp
    // follows the real time held: pressed at 2000 and held for 900 ms, it says 2900.
    send(window, centre, QEvent::MouseButtonRelease, Qt::NoButton, pressed + int(clock.elapsed()));
    QCoreApplication::processEvents();
    return ok;
}

} // namespace qmlscreens
