/*
 * Checks the size and place a stored image gets on screen, first as numbers and then as painted
 * pixels. A test puts a path into the shared ImageProviderKpxAbsolutePath holder, creates an
 * ImageLoader, lets it paint onto a QImage canvas and compares single pixels. The path has to be
 * in the holder before the item is created, since the item is given it in no other way. The
 * orientation test reads its files directly and needs neither.
 */
#include "TestDeviceRoot.h"
#include "storage/ImageLoader.h"
#include "storage/ImageProviderKpxAbsolutePath.h"

#include <QImageWriter>
#include <QPainter>
#include <QtTest>

// The stored-image display: how an image is fitted into its box, where it is placed, and that
// the file's orientation is applied.
class TestImageLoader : public QObject
{
    Q_OBJECT
private slots:
    void fitted_data();
    void fitted();
    void orientationIsApplied();
    void unreadablePathPaintsNothing();
};

// The box is 620 x 395. The 800 x 480 and square rows exceed it both ways and are stretched to
// fill it: in proportion, 800 x 480 would become 372 high, not 395. The portrait keeps its
// proportions: 1000 * 395 / 2000 = 197.5, cut to 197.
void TestImageLoader::fitted_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("shown");
    // For an image 620 wide x is 21, where plain centring would give (660 - 620) / 2 = 20.
    QTest::addColumn<QPoint>("at"); // in a 660 x 391 item
    QTest::newRow("screenshot stretched") << QSize(800, 480) << QSize(620, 395) << QPoint(21, 0);
    QTest::newRow("portrait photo") << QSize(1000, 2000) << QSize(197, 395) << QPoint(232, 0);
    QTest::newRow("wide strip") << QSize(1240, 300) << QSize(620, 150) << QPoint(21, 121);
    QTest::newRow("small, unchanged") << QSize(400, 300) << QSize(400, 300) << QPoint(131, 46);
    QTest::newRow("too high only") << QSize(620, 500) << QSize(489, 395) << QPoint(86, 0);
    QTest::newRow("square, large") << QSize(1000, 1000) << QSize(620, 395) << QPoint(21, 0);
    QTest::newRow("exactly the box") << QSize(620, 395) << QSize(620, 395) << QPoint(21, 0);
    QTest::newRow("one pixel") << QSize(1, 1) << QSize(1, 1) << QPoint(330, 195);
}

void TestImageLoader::fitted()
{
    QFETCH(QSize, image);
    QFETCH(QSize, shown);
    QFETCH(QPoint, at);
    QCOMPARE(ImageLoader::fittedSize(image), shown);
    const QPointF corner = ImageLoader::placement(QRectF(0, 0, 660, 391), shown);
    QCOMPARE(QPoint(int(corner.x()), int(corner.y())), at);

    // Painted from a real file: the image covers exactly the expected rectangle.
    TestDeviceRoot root;
    QImage picture(image, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString path = root.path("/mnt/mntuser/data/Media/p.png");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(picture.save(path));
    ImageProviderKpxAbsolutePath::getInstance()->setAbsolutePath(path);
    ImageLoader item;
    item.setSize(QSizeF(660, 391));
    // The item keeps the image in full size; fitting happens only when it paints.
    QCOMPARE(item.image().size(), image);
    QImage canvas(660, 391, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    item.paint(&painter);
    painter.end();
    // Inside the painted rectangle red, two pixels beyond it (where the item reaches) black.
    const QRectF painted(corner, QSizeF(shown));
    const QPointF centre = painted.center();
    QCOMPARE(QColor(canvas.pixel(int(centre.x()), int(centre.y()))), QColor(Qt::red));
    const QPointF beyond[] = {{painted.left() - 2, centre.y()}, {painted.right() + 2, centre.y()},
                              {centre.x(), painted.top() - 2}, {centre.x(), painted.bottom() + 2}};
    for (const QPointF &p : beyond) {
        // An image 395 high placed at 0 runs past the 391 high canvas, so the points above and
        // below it are skipped.
        if (canvas.rect().contains(p.toPoint()))
            QCOMPARE(QColor(canvas.pixel(p.toPoint())), QColor(Qt::black));
    }
    // The 1 x 1 image has no pixel one step inside its corner.
    if (shown.width() > 2 && shown.height() > 2)
        QCOMPARE(QColor(canvas.pixel((painted.topLeft() + QPointF(1, 1)).toPoint())), QColor(Qt::red));
}

void TestImageLoader::orientationIsApplied()
{
    // A landscape JPEG whose orientation tag says "turn by 90 degrees" shows as portrait.
    TestDeviceRoot root;
    const QString path = root.path("/photo.jpg");
    QImage landscape(300, 200, QImage::Format_RGB32);
    landscape.fill(Qt::blue);
    QImageWriter writer(path, "jpeg");
    // The pixels stay stored as 300 x 200, so a reader that ignores the tag would return that
    // size.
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    QVERIFY2(writer.write(landscape), qPrintable(writer.errorString()));
    QCOMPARE(ImageLoader::readImage(path).size(), QSize(200, 300));

    // The format follows the content, not the file name.
    const QString misnamed = root.path("/photo.png");
    QVERIFY(QFile::copy(path, misnamed));
    QCOMPARE(ImageLoader::readImage(misnamed).size(), QSize(200, 300));
}

void TestImageLoader::unreadablePathPaintsNothing()
{
    TestDeviceRoot root;
    QVERIFY(root.writeFile("/broken.png", "not a picture"));
    // Three ways to have no picture: a path that names none, a file with other content and an
    // absent file. Each gives a null image, and paint() must leave the canvas black.
    for (const QString &path : {QStringLiteral("0"), root.path("/broken.png"), root.path("/missing.png")}) {
        ImageProviderKpxAbsolutePath::getInstance()->setAbsolutePath(path);
        ImageLoader item;
        QVERIFY(item.image().isNull());
        QImage canvas(100, 100, QImage::Format_RGB32);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        item.paint(&painter);
        painter.end();
        QCOMPARE(canvas.pixel(50, 50), QColor(Qt::black).rgb());
    }
}

QTEST_MAIN(TestImageLoader)
#include "tst_imageloader.moc"
