/*
 * Reads an image file when the item is made and paints it centred, scaled down where it exceeds
 * the box. The constructor takes the path the holder has at that moment, so a path set later does
 * not reach an existing item; setImage replaces the picture instead. Each paint works out size and
 * position anew from m_image and keeps no scaled copy.
 */
#include "storage/ImageLoader.h"

#include "storage/ImageProviderKpxAbsolutePath.h"

#include <QImageReader>
#include <QPainter>
#include <QQmlEngine>

ImageLoader::ImageLoader(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    m_image = readImage(ImageProviderKpxAbsolutePath::getInstance()->getAbsolutePath());
}

void ImageLoader::registerQmlType()
{
    qmlRegisterType<ImageLoader>("qov2.qmlcomponents", 1, 0, "ImageLoader");
}

QImage ImageLoader::readImage(const QString &path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    // A file that cannot be read gives a null image, which paint skips.
    return reader.read();
}

void ImageLoader::setImage(QImage image)
{
    m_image = image;
    emit imageChanged();
    update();
}

QSize ImageLoader::fittedSize(const QSize &size)
{
    const qint64 w = size.width();
    const qint64 h = size.height();
    if (w <= 0 || h <= 0)
        return QSize();
    // Sizes in proportion are truncated.
    if (w > BoxWidth && h > BoxHeight) {
        if (w >= h)
            return QSize(BoxWidth, BoxHeight);
        // An upright 1000 x 2000 gives 395 * 1000 / 2000 = 197, so it is painted at 197 x 395.
        const qint64 byHeight = BoxHeight * w / h;
        if (byHeight <= BoxWidth)
            return QSize(int(byHeight), BoxHeight);
        return QSize(BoxWidth, int(BoxWidth * h / w));
    }
    // The minimum of 1 keeps a very flat image from vanishing: 2000 x 1 gives 620 * 1 / 2000 = 0.
    if (w > BoxWidth)
        return QSize(BoxWidth, int(qMax<qint64>(1, BoxWidth * h / w)));
    if (h > BoxHeight)
        return QSize(int(qMax<qint64>(1, BoxHeight * w / h)), BoxHeight);
    return QSize(int(w), int(h));
}

QPointF ImageLoader::placement(const QRectF &bounds, const QSize &painted)
{
    // (w - 1) / 2 truncates towards zero; the halves of the bounds are exact.
    const qreal x = bounds.x() + bounds.width() / 2 - (painted.width() - 1) / 2;
    const qreal y = bounds.y() + bounds.height() / 2 - (painted.height() - 1) / 2;
    // An image wider than the item starts at its edge: width 100 and an image of 620 give 50 - 309
    // = -259, raised to 0.
    return QPointF(qMax<qreal>(0, x), qMax<qreal>(0, y));
}

void ImageLoader::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    const QSize size = fittedSize(m_image.size());
    const QImage shown = size == m_image.size()
        ? m_image
        : m_image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter->drawImage(placement(boundingRect(), shown.size()), shown);
}
