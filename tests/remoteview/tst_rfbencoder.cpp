/*
 * Checks the bytes that RfbEncoder puts on the wire for Raw and Tight updates, pixel formats and
 * compact lengths, without a network. The tests that produce output give the encoder an RfbStream
 * over a QBuffer, and Reader then walks the resulting array from front to back, so even fields of
 * no interest have to be read to reach the next one. pixelFormatBody() and setFormat() play the
 * viewer that chooses a pixel format before an update. Raw data is compared byte by byte, while
 * JPEG strips are decoded again and compared by their mean difference. FailingEncoder replaces the
 * JPEG encoder to reach the Raw fallback.
 */
#include "VncFixtures.h"
#include "remoteview/EncoderQt.h"
#include "remoteview/RfbEncoder.h"
#include "remoteview/RfbStream.h"

#include <QBuffer>
#include <QtEndian>
#include <QtTest>

namespace {

// Reads back what the encoder wrote.
struct Reader {
    QByteArray data;
    int pos = 0;
    quint8 u8() { return quint8(data.at(pos++)); }
    // RFB integers are big-endian whatever byte order the viewer chose for its pixels.
    quint16 u16() { const quint16 v = qFromBigEndian<quint16>(data.constData() + pos); pos += 2; return v; }
    qint32 s32() { const qint32 v = qFromBigEndian<qint32>(data.constData() + pos); pos += 4; return v; }
    // mid() returns fewer bytes near the end, yet pos still moves on by n. Comparing pos with the
    // output's size therefore shows an update that was cut short as well as one with bytes left
    // over.
    QByteArray bytes(int n) { const QByteArray b = data.mid(pos, n); pos += n; return b; }
    // Separate declarators are evaluated from left to right, in wire order. As arguments of one
    // call the four reads would have no fixed order, and the fields could be swapped.
    QRect rect() { const int x = u16(), y = u16(), w = u16(), h = u16(); return QRect(x, y, w, h); }
    // Undoes RfbEncoder::compactLength(): the low seven bits come first, and a set top bit says
    // that another byte follows. The third byte has no such flag and counts with all eight bits.
    // 80 80 01 gives 0, 0 and 1 << 14, together 16384.
    int compactLength()
    {
        int b = u8(), len = b & 0x7f;
        if (b & 0x80) {
            b = u8();
            len |= (b & 0x7f) << 7;
            if (b & 0x80)
                len |= u8() << 14;
        }
        return len;
    }
};

// Builds a SetPixelFormat message from behind its type byte: three bytes of padding, then the
// 16-byte pixel format, which itself ends in three bytes of padding.
QByteArray pixelFormatBody(int bpp, int depth, bool bigEndian, int rMax, int gMax, int bMax,
                           int rShift, int gShift, int bShift)
{
    QByteArray b(3, '\0');
    b.append(char(bpp)).append(char(depth)).append(char(bigEndian ? 1 : 0)).append(char(1));
    // The maxima go out high byte first even if bigEndian is false, as that flag concerns pixels
    // alone: 1023 becomes 03 ff.
    for (int m : {rMax, gMax, bMax})
        b.append(char(m >> 8)).append(char(m & 0xff));
    b.append(char(rShift)).append(char(gShift)).append(char(bShift));
    b.append(3, '\0');
    return b;
}

// The array and its buffer end with this call, so the encoder has to take all it needs from the
// stream before readPixelFormat() returns.
void setFormat(RfbEncoder &encoder, const QByteArray &body)
{
    QByteArray data = body;
    QBuffer in(&data);
    in.open(QIODevice::ReadOnly);
    RfbStream stream(&in);
    encoder.readPixelFormat(stream);
}

// A JPEG encoder that cannot encode.
class FailingEncoder : public RfbEncoder::Encoder
{
public:
    bool encode(const QImage &, int) override { return false; }
    const QByteArray &data() const override { return m_empty; }
    // Counted so that a test can see the update being closed even though no strip was encoded.
    void endUpdate() override { ++updates; }
    int updates = 0;

private:
    QByteArray m_empty;
};

} // namespace

class TestRfbEncoder : public QObject
{
    Q_OBJECT

private slots:
    void rawPixelInViewerFormat_data()
    {
        QTest::addColumn<QByteArray>("format");
        // The first pixel (ff 80 40) and the last one (ff ff 80) on the wire, hex, worked out
        // by hand: a narrower component keeps its top bits, a wider one repeats its bits.
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("last");
        // ff, 80 and 40 shrink to 31, 32 and 8, and 31 << 11 | 32 << 5 | 8 is 0xfc08.
        QTest::newRow("16-bit 5-6-5 big-endian")
            << pixelFormatBody(16, 16, true, 31, 63, 31, 11, 5, 0) << QByteArray("fc08") << QByteArray("fff0");
        QTest::newRow("16-bit 5-6-5 little-endian")
            << pixelFormatBody(16, 16, false, 31, 63, 31, 11, 5, 0) << QByteArray("08fc") << QByteArray("f0ff");
        // Red is 7, green 0x80 >> 5 = 4 and blue 0x40 >> 6 = 1, so the byte is 7 | 4 << 3 | 1 << 6
        // = 0x67.
        QTest::newRow("BGR233") << pixelFormatBody(8, 8, false, 7, 7, 3, 0, 3, 6) << QByteArray("67")
                                << QByteArray("bf");
        // The byte that no component covers goes out as 00 here, because the pixel is converted
        // and not copied.
        QTest::newRow("32-bit big-endian") << pixelFormatBody(32, 24, true, 255, 255, 255, 16, 8, 0)
                                           << QByteArray("00ff8040") << QByteArray("00ffff80");
        // 0x80 widens to 0x80 << 2 | 0x80 >> 6 = 0x202, 0x40 to 0x101 and ff to 0x3ff. Shifted
        // into place they make 0x3ff80901, sent low byte first.
        QTest::newRow("10-bit components scale up")
            << pixelFormatBody(32, 30, false, 1023, 1023, 1023, 20, 10, 0) << QByteArray("0109f83f")
            << QByteArray("02feff3f");
        // A shift of 40 puts blue outside the 32-bit pixel, so it adds nothing: red 0xffff << 16
        // and green 0x8080 make 0xffff8080.
        QTest::newRow("16-bit components, shift past the pixel")
            << pixelFormatBody(32, 32, false, 65535, 65535, 65535, 16, 0, 40) << QByteArray("8080ffff")
            << QByteArray("ffffffff");
        // The server format sends the frame's words as they are, alpha byte included.
        QTest::newRow("server format again") << pixelFormatBody(32, 24, false, 255, 255, 255, 16, 8, 0)
                                             << QByteArray("4080ffff") << QByteArray("80ffffff");
    }

    void rawPixelInViewerFormat()
    {
        QFETCH(QByteArray, format);
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, last);
        RfbEncoder encoder;
        // The format under test has to replace this one completely. In the server format row that
        // means going back from converted pixels to the frame's own bytes.
        setFormat(encoder, pixelFormatBody(16, 16, true, 31, 63, 31, 11, 5, 0)); // some other first
        setFormat(encoder, format);

        const QImage frame = testFrame(300, 4); // rows wider than the stack row buffer
        // The hand-worked last column rests on this colour, so a change to the fixture shows up
        // here and not as a conversion error.
        QCOMPARE(frame.pixel(299, 3), qRgb(0xff, 0xff, 0x80)); // outside both painted boxes
        QByteArray out;
        QBuffer device(&out);
        device.open(QIODevice::WriteOnly);
        RfbStream stream(&device);
        encoder.writeRawUpdate(frame, QRegion(frame.rect()), stream);

        Reader r{out};
        QCOMPARE(r.u8(), quint8(0));
        r.u8();
        QCOMPARE(r.u16(), quint16(1));
        QCOMPARE(r.rect(), frame.rect());
        QCOMPARE(r.s32(), 0);
        // The expected values are hex text with two digits per byte: "fc08" stands for a pixel of
        // 2 bytes, and 300 x 4 pixels then take 2400 bytes.
        const int bytesPerPixel = first.size() / 2;
        QCOMPARE(out.size() - r.pos, frame.width() * frame.height() * bytesPerPixel);
        QCOMPARE(r.bytes(bytesPerPixel).toHex(), first);
        // The last pixel of the last row is converted as well.
        QCOMPARE(out.right(bytesPerPixel).toHex(), last);
    }

    void serverFormatSendsFrameMemory()
    {
        RfbEncoder encoder;
        const QImage frame = testFrame(40, 30);
        const QRect part(5, 7, 20, 10);
        QByteArray out;
        QBuffer device(&out);
        device.open(QIODevice::WriteOnly);
        RfbStream stream(&device);
        // The part lies inside the frame, so the union collapses into a single rectangle and no
        // pixel is sent twice.
        encoder.writeRawUpdate(frame, QRegion(part) + QRegion(frame.rect()), stream);

        Reader r{out};
        r.bytes(2);
        QCOMPARE(r.u16(), quint16(1)); // the region is one rectangle, the whole frame
        QCOMPARE(r.rect(), frame.rect());
        r.s32();
        // The whole image can be compared in one piece because rows of 4-byte pixels need no
        // padding to reach QImage's 32-bit row alignment.
        QCOMPARE(r.bytes(frame.width() * frame.height() * 4),
                 QByteArray(reinterpret_cast<const char *>(frame.constBits()), int(frame.sizeInBytes())));

        // Emptying the array does not move the device, so without the seek the second update would
        // not start at byte 0.
        out.clear();
        device.seek(0);
        encoder.writeRawUpdate(frame, QRegion(part), stream);
        Reader p{out};
        p.bytes(4);
        QCOMPARE(p.rect(), part);
        p.s32();
        // QRect::bottom() is the last row inside the rectangle, hence <=: rows 7 to 16 make the 10
        // rows of the part. Each starts 5 * 4 = 20 bytes into the frame's row.
        for (int y = part.top(); y <= part.bottom(); ++y) {
            const auto *row = reinterpret_cast<const char *>(frame.constScanLine(y)) + part.left() * 4;
            QCOMPARE(p.bytes(part.width() * 4), QByteArray(row, part.width() * 4));
        }
    }

    void unsupportedPixelSizeKeepsFormat()
    {
        RfbEncoder encoder;
        setFormat(encoder, pixelFormatBody(16, 16, true, 31, 63, 31, 11, 5, 0));
        // 24 bits per pixel is refused as a whole. The fields checked below still hold the 5-6-5
        // values, so nothing of the refused body was taken over halfway.
        setFormat(encoder, pixelFormatBody(24, 24, false, 255, 255, 255, 16, 8, 0));
        QCOMPARE(encoder.pixelFormat().bitsPerPixel, 16);
        QCOMPARE(encoder.pixelFormat().redBits, 5);
        QCOMPARE(encoder.pixelFormat().greenBits, 6);
        QVERIFY(encoder.pixelFormat().bigEndian);
    }

    void serverPixelFormatBytes()
    {
        RfbEncoder encoder;
        setFormat(encoder, pixelFormatBody(8, 8, false, 7, 7, 3, 0, 3, 6));
        QByteArray out;
        QBuffer device(&out);
        device.open(QIODevice::WriteOnly);
        RfbStream stream(&device);
        encoder.writeServerPixelFormat(stream);
        // The viewer's 8-bit choice leaves the server's own format alone: 32 bits, depth 24,
        // little-endian, true colour, three maxima of 255, shifts 16, 8 and 0, then padding.
        QCOMPARE(out.toHex(), QByteArray("2018000100ff00ff00ff100800000000"));
    }

    void emptyRegionWritesNothing()
    {
        RfbEncoder encoder;
        QByteArray out;
        QBuffer device(&out);
        device.open(QIODevice::WriteOnly);
        RfbStream stream(&device);
        const QImage frame = testFrame(16, 16);
        encoder.writeRawUpdate(frame, QRegion(), stream);
        // This region lies wholly outside the 16 by 16 frame, so clipping leaves nothing of it. An
        // update header announcing zero rectangles would fail the check too.
        encoder.writeTightJpegUpdate(frame, QRegion(QRect(100, 100, 5, 5)), 5, stream);
        QVERIFY(out.isEmpty());
    }

    void closedDeviceWritesNothing()
    {
        RfbEncoder encoder;
        QByteArray out;
        // The buffer is deliberately not opened. Both the write and the question for available
        // bytes have to cope with that.
        QBuffer device(&out);
        RfbStream stream(&device);
        encoder.writeRawUpdate(testFrame(8, 8), QRegion(0, 0, 8, 8), stream);
        QVERIFY(out.isEmpty());
        QCOMPARE(stream.bytesAvailable(), qint64(0));
    }

    void compactLength_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("0") << 0 << QByteArray("00");
        QTest::newRow("127") << 127 << QByteArray("7f");
        // The low seven bits of 128 are 0, which with the flag gives 80, and 128 >> 7 gives 01.
        QTest::newRow("128") << 128 << QByteArray("8001");
        QTest::newRow("16383") << 16383 << QByteArray("ff7f");
        QTest::newRow("16384") << 16384 << QByteArray("808001");
        // The largest length that three bytes can hold: 7 + 7 + 8 = 22 bits.
        QTest::newRow("4194303") << 4194303 << QByteArray("ffffff");
    }

    void compactLength()
    {
        QFETCH(int, length);
        QFETCH(QByteArray, expected);
        QCOMPARE(RfbEncoder::compactLength(length).toHex(), expected);
    }

    void tightStrips_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("stripWidths");
        QTest::newRow("800") << 800 << QList<int>{800};
        QTest::newRow("2048") << 2048 << QList<int>{2048};
        // One column over the strip limit of 2048 already needs a second rectangle.
        QTest::newRow("2049") << 2049 << QList<int>{2048, 1};
        QTest::newRow("4200") << 4200 << QList<int>{2048, 2048, 104};
    }

    void tightStrips()
    {
        QFETCH(int, width);
        QFETCH(QList<int>, stripWidths);
        const QImage frame = testFrame(width, 24);
        RfbEncoder encoder;
        QByteArray out;
        QBuffer device(&out);
        device.open(QIODevice::WriteOnly);
        RfbStream stream(&device);
        encoder.writeTightJpegUpdate(frame, QRegion(frame.rect()), 9, stream);
        // The viewer's level 9 ends up as JPEG quality 100.
        QCOMPARE(encoder.quality(), 100);

        Reader r{out};
        r.bytes(2);
        QCOMPARE(int(r.u16()), stripWidths.size());
        int x = 0;
        for (int w : stripWidths) {
            // The strips lie side by side without gap or overlap, so x is the sum of the widths
            // read so far.
            QCOMPARE(r.rect(), QRect(x, 0, w, 24));
            QCOMPARE(r.s32(), 7);
            // 0x90 is Tight's control byte for JPEG; the compact length and the image data follow
            // it.
            QCOMPARE(r.u8(), quint8(0x90));
            const int len = r.compactLength();
            const QImage strip = QImage::fromData(r.bytes(len), "JPEG");
            QCOMPARE(strip.size(), QSize(w, 24));
            // JPEG loses detail, so an exact comparison would fail. Comparing with the frame's
            // part at x also finds a strip that was encoded from the wrong place.
            const double diff = meanDifference(strip, frame.copy(x, 0, w, 24));
            QVERIFY2(diff < 8.0, qPrintable(QStringLiteral("strip at %1 differs by %2").arg(x).arg(diff)));
            x += w;
        }
        QCOMPARE(r.pos, out.size());
    }

    void jpegBufferHoldsOnlyTheLastImage()
    {
        // A large detailed picture first, then a small plain one: the second encode must give
        // exactly what a fresh encoder gives, without bytes of the first behind it.
        QImage noisy(640, 480, QImage::Format_RGB32);
        // A fixed seed gives the same noise in every run, and unsigned overflow in the generator
        // wraps by definition.
        quint32 seed = 12345;
        for (int y = 0; y < noisy.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(noisy.scanLine(y));
            for (int x = 0; x < noisy.width(); ++x) {
                seed = seed * 1103515245u + 12345u;
                // The shift leaves 24 bits of colour and keeps the alpha byte at ff.
                row[x] = 0xff000000u | (seed >> 8);
            }
        }
        QImage plain(16, 16, QImage::Format_RGB32);
        plain.fill(qRgb(10, 200, 30));

        EncoderQt reused;
        QVERIFY(reused.encode(noisy, 100));
        const int first = reused.data().size();
        QVERIFY(reused.encode(plain, 50));
        EncoderQt fresh;
        QVERIFY(fresh.encode(plain, 50));
        // Leftovers can only show if the first image was the longer one, so this guards the test
        // itself.
        QVERIFY(reused.data().size() < first);
        QCOMPARE(reused.data(), fresh.data());
        // ff d9 is the JPEG end-of-image marker; bytes behind it would be leftovers.
        QVERIFY(reused.data().endsWith("\xff\xd9"));
    }

    void stripWithoutJpegGoesRaw()
    {
        auto failing = std::make_unique<FailingEncoder>();
        // Ownership moves into the encoder below. The plain pointer stays usable because the
        // encoder outlives the last look at it.
        FailingEncoder *jpeg = failing.get();
        RfbEncoder encoder(std::move(failing));
        const QImage frame = testFrame(8, 4);
        QByteArray out;
        QBuffer device(&out);
        device.open(QIODevice::WriteOnly);
        RfbStream stream(&device);
        encoder.writeTightJpegUpdate(frame, QRegion(frame.rect()), 9, stream);

        Reader r{out};
        r.bytes(2);
        QCOMPARE(r.u16(), quint16(1));
        QCOMPARE(r.rect(), frame.rect());
        // The rectangle announces Raw, although a Tight update was asked for, and its pixels
        // follow without control byte or length.
        QCOMPARE(r.s32(), 0);
        QCOMPARE(r.bytes(8 * 4 * 4),
                 QByteArray(reinterpret_cast<const char *>(frame.constBits()), 8 * 4 * 4));
        QCOMPARE(r.pos, out.size());
        QCOMPARE(jpeg->updates, 1);
    }
};

QTEST_MAIN(TestRfbEncoder)
#include "tst_rfbencoder.moc"
