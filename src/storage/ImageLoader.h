#pragma once

#include <QImage>
#include <QQuickPaintedItem>

// Shows the image whose path the path holder has when the item is made, fitted into a box of
// 620 x 395 (QML type "ImageLoader"). An orientation recorded in the file is applied.
class ImageLoader : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)

public:
    static constexpr int BoxWidth = 620;
    static constexpr int BoxHeight = 395;

    explicit ImageLoader(QQuickItem *parent = nullptr);

    static void registerQmlType();

    QImage image() const { return m_image; }
    void paint(QPainter *painter) override;

    // The size an image of that size is painted at.
    static QSize fittedSize(const QSize &size);
    // The top-left corner of a painted image of that size in the bounds.
    static QPointF placement(const QRectF &bounds, const QSize &painted);
    // Reads the file as the item does: format from the content, orientation applied.
    static QImage readImage(const QString &path);

signals:
    void imageChanged();

public slots:
    void setImage(QImage image);

private:
    QImage m_image;
};
