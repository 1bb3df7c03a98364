/*
 * Turns an item into a PNG of its whole window, from the window's own grab or, when that is empty,
 * from the screen's.
 */
#include "ScreenGrab.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

bool grabToScreens(QQuickItem *item, const QString &name)
{
    QQuickWindow *window = item ? item->window() : nullptr;
    if (!window || !window->screen())
        return false;
    QImage image = window->grabWindow();
    if (image.isNull())
        image = window->screen()->grabWindow(window->winId(), 0, 0, window->width(), window->height()).toImage();
    const QString folder = QStringLiteral(QOVII_BINARY_DIR "/screens");
    // QImage::save makes no folders, so the folder must exist first.
    QDir().mkpath(folder);
    return !image.isNull() && image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}
