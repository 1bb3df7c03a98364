#include "QmlScreenSupport.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>
#include <QUrl>

namespace qmlscreens {

void publishLanguageListWhenMissing(QQmlEngine *engine)
{
    QQmlContext *context = engine->rootContext();
    if (context->contextProperty(QStringLiteral("languageUpdateList")).isValid())
        return;
    QQmlComponent component(engine);
    component.setData("import QtQml 2.15\nQtObject { property string emptyString: ''; "
                      "property string languageSelectedNameQString: 'Deutsch' }", QUrl());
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

bool grab(QQuickItem *item, const QString &name)
{
    QQuickWindow *window = item ? item->window() : nullptr;
    if (!window || !window->screen())
        return false;
    // Offscreen with the software scene graph only the screen's grab has the picture.
    QImage image = window->grabWindow();
    if (image.isNull())
        image = window->screen()->grabWindow(window->winId(), 0, 0, window->width(), window->height()).toImage();
    const QString folder = QStringLiteral(QOVII_BINARY_DIR "/screens");
    QDir().mkpath(folder);
    return !image.isNull() && image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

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
    component.setData(harness, QUrl(QStringLiteral("qrc:/harness.qml")));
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
    return findItem(qvariant_cast<QQuickItem *>(loader->property("item")), name);
}

bool tap(QQuickItem *item)
{
    if (!item || !item->window())
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

} // namespace qmlscreens
