#pragma once

#include <QByteArray>
#include <QImage>
#include <QRegion>
#include <memory>

class RfbStream;

// Writes one viewer's FramebufferUpdate messages: Raw rectangles in the viewer's pixel format
// and Tight rectangles with JPEG data. Owned by the client connection and used on its thread.
class RfbEncoder
{
public:
    // The pixel layout a viewer asked for. The colour fields hold the number of bits of each
    // component (its maximum's set bits), not the maximum itself.
    struct PixelFormat {
        int bitsPerPixel = 32;
        int depth = 24;
        bool bigEndian = false;
        bool trueColour = true;
        int redBits = 8;
        int greenBits = 8;
        int blueBits = 8;
        int redShift = 16;
        int greenShift = 8;
        int blueShift = 0;

        bool operator==(const PixelFormat &other) const;
        bool operator!=(const PixelFormat &other) const { return !(*this == other); }
    };

    // The format the frames are in (RGB32 words) and the one every encoder starts with.
    static PixelFormat serverPixelFormat();

    // A replaceable JPEG encoder; it keeps the bytes of its last encode.
    class Encoder
    {
    public:
        virtual ~Encoder();
        // False when no JPEG could be made; data() is then empty.
        virtual bool encode(const QImage &image, int quality) = 0;
        virtual const QByteArray &data() const = 0;
        // Called once after each Tight update.
        virtual void endUpdate() = 0;
    };

    // Without an encoder, one on Qt's image writer is used.
    explicit RfbEncoder(std::unique_ptr<Encoder> jpegEncoder = nullptr);
    ~RfbEncoder();

    void writeServerPixelFormat(RfbStream &stream) const;
    // Reads a SetPixelFormat body (after the type byte): 3 padding bytes and 16 format bytes.
    void readPixelFormat(RfbStream &stream);

    PixelFormat pixelFormat() const { return m_format; }
    int quality() const { return m_quality; }

    // The whole region (clipped to the image) as Raw rectangles; an empty region writes nothing.
    void writeRawUpdate(const QImage &image, const QRegion &region, RfbStream &stream);
    // The region as Tight-JPEG rectangles at most 2048 pixels wide; level 0 to 9.
    void writeTightJpegUpdate(const QImage &image, const QRegion &region, int level,
                              RfbStream &stream);

    // One pixel (0xffRRGGBB) in the viewer's format, before byte ordering.
    quint32 convertPixel(quint32 rgb) const;
    // Tight's compact form of a data length: 1 to 3 bytes.
    static QByteArray compactLength(int length);

    static constexpr int MaxTightWidth = 2048;

private:
    void writePixels(const QImage &image, const QRect &rect, RfbStream &stream);
    bool encodeJpeg(const QImage &image, const QRect &rect);

    std::unique_ptr<Encoder> m_jpeg;
    int m_quality = 100;
    PixelFormat m_format;
};
