#pragma once

#include <QString>
#include <QTemporaryDir>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;
class QQmlAbstractUrlInterceptor;

// A test window of the instrument's size with the shell's screen loader "loaderQOV", for
// driving screens with touches as the instrument's touch screen sends them. Screens that a
// test does not look at can be replaced by an empty page.
class LoaderScreen
{
public:
    LoaderScreen();
    ~LoaderScreen();

    // Creates the window in the engine's root context; false (with the reason) when it fails.
    bool create(QQmlEngine *engine, QString *error = nullptr);
    // From now on the screens of these file names load as an empty page.
    void replaceByEmptyPage(QQmlEngine *engine, const QStringList &fileNames);

    // Loads a screen anew and waits until it is ready.
    bool show(const QString &url);
    // The file name of the loaded screen.
    QString shown() const;
    QQuickItem *page() const;
    // The item of that object name on the loaded screen, null when there is none.
    QQuickItem *item(const QString &name) const;
    // The text of the part of that name within the item of that name.
    QString text(const QString &name, const QString &part) const;

    // A tap on the centre of the item; false when there is no such item.
    bool tap(const QString &name);
    // Presses the item's centre until the page's flag property becomes true, then lets go.
    bool pressAndHold(const QString &name, const char *pageFlag);

    QQuickWindow *window() const { return m_window; }

private:
    QQuickWindow *m_window = nullptr;
    QObject *m_loader = nullptr;
    QQmlAbstractUrlInterceptor *m_interceptor = nullptr;
    QTemporaryDir m_pages;
};
