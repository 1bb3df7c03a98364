/*
 * Builds one viewer's FramebufferUpdate messages from an image and a changed region. The region is
 * clipped, the header announces the number of rectangles, and then each rectangle follows as Raw
 * pixels or as Tight data with a JPEG. readPixelFormat() sets the format that convertPixel() and
 * writePixels() use for Raw data; the JPEG path does not look at it. writeTightJpegUpdate() sets
 * the quality that encodeJpeg() passes on.
 */
#include "remoteview/RfbEncoder.h"

#include "remoteview/EncoderQt.h"
#include "remoteview/Rfb.h"
#include "remoteview/RfbStream.h"

#include <QVarLengthArray>

namespace {

// Turns a component's maximum into its width in bits: 31 gives 5, 63 gives 6 and 255 gives 8.
int setBits(quint16 maximum)
{
    return qPopulationCount(maximum);
}

// The reverse of setBits(): 8 gives 255. The shift is done in 32 bits, so that 16 gives 65535.
quint16 maximumOf(int bits)
{
    return bits <= 0 ? 0 : quint16((1u << qMin(bits, 16)) - 1u);
}

// An 8-bit component scaled to a viewer component of the given width. Wider components are
// filled by repeating the top bits, so that full intensity stays full.
quint32 scaleComponent(quint32 c, int bits)
{
    if (bits <= 0)
        return 0;
    // For 5 bits, 255 >> 3 is 31, the full value of that width.
    if (bits <= 8)
        return c >> (8 - bits);
    const int up = bits - 8;
    // For 10 bits, 255 gives 1020 | 3, which is 1023; the shift alone would stop at 1020.
    return (c << up) | (c >> qMax(0, 8 - up));
}

quint32 place(quint32 value, int shift)
{
    // A shift the viewer chose beyond the pixel's width contributes nothing.
    return shift >= 0 && shift < 32 ? value << shift : 0;
}

// Frames are RGB32; anything else is converted once per update.
QImage asRgb32(const QImage &image)
{
    // An RGB32 frame comes back as a shared handle without copying pixels. writePixels() reads
    // rows as 32-bit words and depends on this format.
    return image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
}

// Message type 0, a padding byte and the count. The viewer reads exactly that many rectangles, so
// the caller must send as many as it announces.
void writeFramebufferUpdateHeader(RfbStream &stream, int rectangles)
{
    stream.writeU8(0);
    stream.writeU8(0);
    stream.writeU16(quint32(rectangles));
}

} // namespace

bool RfbEncoder::PixelFormat::operator==(const PixelFormat &o) const
{
    return bitsPerPixel == o.bitsPerPixel && depth == o.depth && bigEndian == o.bigEndian
        && trueColour == o.trueColour && redBits == o.redBits && greenBits == o.greenBits
        && blueBits == o.blueBits && redShift == o.redShift && greenShift == o.greenShift
        && blueShift == o.blueShift;
}

// The member defaults are the server's format. m_format starts from them too, so a viewer that
// never sends a format gets its rows unconverted.
RfbEncoder::PixelFormat RfbEncoder::serverPixelFormat()
{
    return PixelFormat();
}

RfbEncoder::Encoder::~Encoder() = default;

// m_jpeg is never null after this, and the update methods use it without a check.
RfbEncoder::RfbEncoder(std::unique_ptr<Encoder> jpegEncoder)
    : m_jpeg(jpegEncoder ? std::move(jpegEncoder) : std::make_unique<EncoderQt>())
{
}

RfbEncoder::~RfbEncoder() = default;

// Writes 16 bytes in the order readPixelFormat() takes them after its padding. The protocol
// carries maxima, so the stored widths are turned back.
void RfbEncoder::writeServerPixelFormat(RfbStream &stream) const
{
    const PixelFormat f = serverPixelFormat();
    stream.writeU8(quint32(f.bitsPerPixel));
    stream.writeU8(quint32(f.depth));
    stream.writeU8(f.bigEndian ? 1 : 0);
    stream.writeU8(f.trueColour ? 1 : 0);
    stream.writeU16(maximumOf(f.redBits));
    stream.writeU16(maximumOf(f.greenBits));
    stream.writeU16(maximumOf(f.blueBits));
    stream.writeU8(quint32(f.redShift));
    stream.writeU8(quint32(f.greenShift));
    stream.writeU8(quint32(f.blueShift));
    stream.writeZeros(3);
}

void RfbEncoder::readPixelFormat(RfbStream &stream)
{
    stream.skip(3);
    PixelFormat f;
    f.bitsPerPixel = stream.readU8();
    f.depth = stream.readU8();
    f.bigEndian = stream.readU8() != 0;
    f.trueColour = stream.readU8() != 0;
    f.redBits = setBits(stream.readU16());
    f.greenBits = setBits(stream.readU16());
    f.blueBits = setBits(stream.readU16());
    f.redShift = stream.readU8();
    f.greenShift = stream.readU8();
    f.blueShift = stream.readU8();
    // All 16 format bytes are consumed before the size is judged, so a rejected request still
    // leaves the stream at the next message.
    stream.skip(3);
    // Only 8, 16 and 32 bits per pixel exist in RFB; another size would make every row the
    // wrong length, so such a request leaves the format as it was.
    if (f.bitsPerPixel == 8 || f.bitsPerPixel == 16 || f.bitsPerPixel == 32)
        m_format = f;
}

// The top byte of the pixel is ignored. With 5 red bits at shift 11, full red becomes 31 << 11,
// which is 0xF800.
quint32 RfbEncoder::convertPixel(quint32 rgb) const
{
    const quint32 r = (rgb >> 16) & 0xff;
    const quint32 g = (rgb >> 8) & 0xff;
    const quint32 b = rgb & 0xff;
    return place(scaleComponent(r, m_format.redBits), m_format.redShift)
        | place(scaleComponent(g, m_format.greenBits), m_format.greenShift)
        | place(scaleComponent(b, m_format.blueBits), m_format.blueShift);
}

// Seven bits go into each of the first two bytes, lowest first, and the top bit says that another
// follows. 300 becomes 0xAC 0x02, and 20000 becomes 0xA0 0x9C 0x01. The third byte holds eight
// bits, so the form reaches 4194303.
QByteArray RfbEncoder::compactLength(int length)
{
    QByteArray out;
    if (length < 128) {
        out.append(char(length));
    } else if (length < 16384) {
        out.append(char((length & 0x7f) | 0x80));
        out.append(char(length >> 7));
    } else {
        out.append(char((length & 0x7f) | 0x80));
        out.append(char(((length >> 7) & 0x7f) | 0x80));
        out.append(char((length >> 14) & 0xff));
    }
    return out;
}

void RfbEncoder::writeRawUpdate(const QImage &image, const QRegion &region, RfbStream &stream)
{
    // Rows are later read straight from image memory, so no rectangle may reach outside the image.
    const QRegion clipped = region.intersected(image.rect());
    if (clipped.isEmpty())
        return;
    const QImage frame = asRgb32(image);
    writeFramebufferUpdateHeader(stream, clipped.rectCount());
    for (const QRect &rect : clipped) {
        stream.writeRect(rect);
        stream.writeS32(Rfb::Raw);
        writePixels(frame, rect, stream);
    }
    stream.flush();
}

void RfbEncoder::writeTightJpegUpdate(const QImage &image, const QRegion &region, int level,
                                      RfbStream &stream)
{
    const QRegion clipped = region.intersected(image.rect());
    if (clipped.isEmpty())
        return;
    // Level 0 gives quality 10 and level 9 gives 100.
    m_quality = qBound(0, level, 9) * 10 + 10;

    // The header comes before the rectangles, so the strips are collected first to know their
    // number. A rectangle 5000 pixels wide becomes strips of 2048, 2048 and 904.
    QVector<QRect> strips;
    for (const QRect &rect : clipped) {
        for (int x = rect.left(); x <= rect.right(); x += MaxTightWidth)
            strips.append(QRect(x, rect.top(), qMin(MaxTightWidth, rect.right() + 1 - x), rect.height()));
    }

    writeFramebufferUpdateHeader(stream, strips.size());
    for (const QRect &strip : qAsConst(strips)) {
        if (encodeJpeg(image, strip)) {
            stream.writeRect(strip);
            stream.writeS32(Rfb::Tight);
            stream.writeU8(0x90); // compression control: JPEG
            // The encoder holds only its last result, so it must be written before the next strip
            // is encoded.
            const QByteArray &jpeg = m_jpeg->data();
            stream.writeBytes(compactLength(jpeg.size()));
            stream.writeBytes(jpeg);
        } else {
            // A strip without JPEG goes out raw rather than as a rectangle no viewer can decode.
            stream.writeRect(strip);
            stream.writeS32(Rfb::Raw);
            writePixels(asRgb32(image), strip, stream);
        }
    }
    m_jpeg->endUpdate();
    stream.flush();
}

// Expects an RGB32 image and a rectangle inside it. Writes pixel data only; the caller has already
// sent the position and the encoding.
void RfbEncoder::writePixels(const QImage &image, const QRect &rect, RfbStream &stream)
{
    const int width = rect.width();
    if (m_format == serverPixelFormat()) {
        // The frame is already in the viewer's format: rows go out as they lie in memory.
        if (rect.left() == 0 && width == image.width()
            && image.bytesPerLine() == qsizetype(width) * 4) {
            // Full-width rows without padding lie end to end, so the whole rectangle goes out in
            // one write.
            stream.writePixels32(image.constScanLine(rect.top()), width * rect.height());
            return;
        }
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            const auto *row = reinterpret_cast<const quint32 *>(image.constScanLine(y));
            stream.writePixels32(row + rect.left(), width);
        }
        return;
    }

    // 1, 2 or 4, as readPixelFormat() accepts no other sizes; the default case below therefore
    // means 4.
    const int bytesPerPixel = m_format.bitsPerPixel / 8;
    // One row's buffer, reused for each row. Up to 256 bytes, or 64 pixels of 4 bytes, need no
    // heap memory.
    QVarLengthArray<uchar, 256> out(bytesPerPixel * width);
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const auto *row = reinterpret_cast<const quint32 *>(image.constScanLine(y)) + rect.left();
        uchar *dst = out.data();
        for (int x = 0; x < width; ++x) {
            const quint32 v = convertPixel(row[x]);
            switch (bytesPerPixel) {
            case 1:
                *dst++ = uchar(v);
                break;
            case 2:
                // 0xF800 goes out as F8 00 in big-endian order and as 00 F8 otherwise.
                if (m_format.bigEndian) {
                    *dst++ = uchar(v >> 8);
                    *dst++ = uchar(v);
                } else {
                    *dst++ = uchar(v);
                    *dst++ = uchar(v >> 8);
                }
                break;
            default:
                if (m_format.bigEndian) {
                    *dst++ = uchar(v >> 24);
                    *dst++ = uchar(v >> 16);
                    *dst++ = uchar(v >> 8);
                    *dst++ = uchar(v);
                } else {
                    *dst++ = uchar(v);
                    *dst++ = uchar(v >> 8);
                    *dst++ = uchar(v >> 16);
                    *dst++ = uchar(v >> 24);
                }
                break;
            }
        }
        stream.writeBytes(reinterpret_cast<const char *>(out.constData()), out.size());
    }
}

bool RfbEncoder::encodeJpeg(const QImage &image, const QRect &rect)
{
    // The encoder takes whole images, so a part is copied out first; a full frame is spared that
    // copy.
    if (rect == image.rect())
        return m_jpeg->encode(image, m_quality);
    return m_jpeg->encode(image.copy(rect), m_quality);
}
