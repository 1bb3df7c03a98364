/*
 * Drives screens inside one Loader window, leaving the search for items and the sending of touches
 * to the qmlscreens helpers. create() must succeed before show() or any look at the page, since
 * those use m_loader unchecked. A url interceptor on the engine swaps unwanted screens for an
 * empty page written to a temporary folder, so it acts on loads that come after it is set.
 */
#include "LoaderScreen.h"

#include "QmlScreenSupport.h"

#include <QFile>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>

namespace {

class EmptyPages : public QQmlAbstractUrlInterceptor
{
public:
    EmptyPages(const QString &file, const QStringList &names)
        : m_file(file)
        , m_names(names)
    {
    }
    QUrl intercept(const QUrl &url, DataType) override
    {
        // Only the last part of the url counts: with "Page.qml" in the list, a file of that name
        // is replaced in whatever folder it lies.
        return m_names.contains(url.fileName()) ? QUrl::fromLocalFile(m_file) : url;
    }

private:
    QString m_file;
    QStringList m_names;
};

} // namespace

LoaderScreen::LoaderScreen() = default;

LoaderScreen::~LoaderScreen()
{
    delete m_window;
    delete m_interceptor;
}

bool LoaderScreen::create(QQmlEngine *engine, QString *error)
{
    m_window = qmlscreens::createLoaderWindow(engine, error);
    if (!m_window)
        return false;
    m_loader = qmlscreens::loaderOf(m_window);
    return m_loader && QTest::qWaitForWindowExposed(m_window);
}

void LoaderScreen::replaceByEmptyPage(QQmlEngine *engine, const QStringList &fileNames)
{
    const QString file = m_pages.filePath(QStringLiteral("EmptyPage.qml"));
    QFile page(file);
    if (page.open(QIODevice::WriteOnly))
        page.write("import QtQuick 2.15\nItem {}\n");
    delete m_interceptor;
    m_interceptor = new EmptyPages(file, fileNames);
    engine->setUrlInterceptor(m_interceptor);
}

bool LoaderScreen::show(const QString &url)
{
    // A Loader ignores a source equal to its present one, so it is cleared first to have the same
    // screen built afresh.
    m_loader->setProperty("source", QUrl());
    m_loader->setProperty("source", QUrl(url));
    return QTest::qWaitFor([this] { return m_loader->property("status").toInt() == 1; }); // Ready
}

QString LoaderScreen::shown() const
{
    return m_loader->property("source").toUrl().fileName();
}

QQuickItem *LoaderScreen::page() const
{
    return qvariant_cast<QQuickItem *>(m_loader->property("item"));
}

QQuickItem *LoaderScreen::item(const QString &name) const
{
    return qmlscreens::findItem(page(), name);
}

QString LoaderScreen::text(const QString &name, const QString &part) const
{
    // findItem() takes a null root, so a missing item and a missing part both end as "<missing>",
    // which differs from a text that is there but empty.
    QQuickItem *found = qmlscreens::findItem(item(name), part);
    return found ? found->property("text").toString() : QStringLiteral("<missing>");
}

bool LoaderScreen::tap(const QString &name)
{
    return qmlscreens::tap(item(name));
}

bool LoaderScreen::pressAndHold(const QString &name, const char *pageFlag)
{
    QQuickItem *screen = page();
    if (!screen || screen->property(pageFlag).toBool())
        return false; // a flag set already could not show that the hold set it
    // The flag is read from the page held since before the press, so the screen must stay loaded
    // during the hold.
    return qmlscreens::pressAndHold(item(name), [screen, pageFlag] { return screen->property(pageFlag).toBool(); });
}
