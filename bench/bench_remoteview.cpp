// The remote view's hot path: one full 800x480 frame as a Tight-JPEG update, beside a bare
// JPEG encode of the same picture with Qt's image writer (the reference); the same with the
// frame first read back from a rendered OpenGL Qt Quick window as the server grabs it; and the
// frame as a Raw update in the server's and in a 16-bit viewer format, beside a plain copy.
// The grab needs OpenGL, which the offscreen platform lacks: run it under Xvfb, e.g.
//   xvfb-run -a env QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 bench/bench_remoteview
#include "BenchRatio.h"
#include "remoteview/RfbEncoder.h"
#include "remoteview/RfbStream.h"
#include "remoteview/VncServer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMutex>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kQualityLevel = 8; // JPEG quality 90, the level TigerVNC's viewer asks for
constexpr int kJpegQuality = kQualityLevel * 10 + 10;

// A picture like the instrument's screen: a status bar, value tiles with text and a chart.
QImage screenFrame()
{
    QImage image(800, 480, QImage::Format_RGB32);
    image.fill(QColor(236, 238, 240));
    QPainter p(&image);
    p.fillRect(0, 0, 800, 40, QColor(0, 70, 120));
    p.setPen(Qt::white);
    p.drawText(QRect(10, 0, 780, 40), Qt::AlignVCenter, QStringLiteral("12:34   INA-1  INA-2  CAN-1   87 %"));
    for (int i = 0; i < 4; ++i) {
        const QRect tile(10 + i * 197, 50, 187, 120);
        p.fillRect(tile, Qt::white);
        p.setPen(QColor(40, 40, 40));
        p.drawText(tile.adjusted(8, 8, -8, -8), Qt::AlignTop | Qt::AlignLeft, QStringLiteral("Druck %1").arg(i + 1));
        QFont f = p.font();
        f.setPixelSize(36);
        p.setFont(f);
        p.drawText(tile, Qt::AlignCenter, QStringLiteral("%1,%2 bar").arg(10 + i).arg(37 * i % 100));
        p.setFont(QFont());
    }
    p.fillRect(10, 180, 780, 290, Qt::white);
    p.setRenderHint(QPainter::Antialiasing);
    for (int c = 0; c < 3; ++c) {
        QPolygonF line;
        for (int x = 0; x < 760; x += 2)
            line << QPointF(20 + x, 320 + 80 * std::sin((x + c * 90) / 60.0) * (c + 1) / 3.0);
        p.setPen(QPen(QColor::fromHsv(c * 110, 220, 200), 2));
        p.drawPolyline(line);
    }
    p.end();
    return image;
}

const QImage &frame()
{
    static const QImage f = screenFrame();
    return f;
}

// Runs one update of the whole frame per iteration into a reused memory buffer.
template<typename Write>
void updateLoop(benchmark::State &state, RfbEncoder &encoder, Write write)
{
    QByteArray out;
    out.reserve(800 * 480 * 4 + 64);
    QBuffer device(&out);
    device.open(QIODevice::WriteOnly);
    RfbStream stream(&device);
    const QRegion region(frame().rect());
    for (auto _ : state) {
        out.resize(0);
        device.seek(0);
        write(encoder, region, stream);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes"] = out.size();
}

void BM_TightJpegUpdate(benchmark::State &state)
{
    RfbEncoder encoder;
    updateLoop(state, encoder, [](RfbEncoder &e, const QRegion &region, RfbStream &stream) {
        e.writeTightJpegUpdate(frame(), region, kQualityLevel, stream);
    });
}

class FrameProvider : public QQuickImageProvider
{
public:
    FrameProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString &, QSize *size, const QSize &) override
    {
        *size = frame().size();
        return frame();
    }
};

// The picture above shown by a Qt Quick window, read back after each rendering on the render
// thread as the server does while a viewer is connected.
class GrabbedWindow
{
public:
    GrabbedWindow()
    {
        m_engine.addImageProvider(QStringLiteral("bench"), new FrameProvider);
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick 2.15\n"
                          "Image { width: 800; height: 480; source: 'image://bench/frame'; cache: false }",
                          QUrl());
        m_item.reset(qobject_cast<QQuickItem *>(component.create()));
        if (m_item)
            m_item->setParentItem(m_window.contentItem());
        m_window.resize(800, 480);
        QObject::connect(&m_window, &QQuickWindow::afterRendering, &m_window, [this] {
            // The rendering is not the grab's: a software OpenGL draws only when asked for pixels.
            QOpenGLContext::currentContext()->functions()->glFinish();
            const auto start = std::chrono::steady_clock::now();
            QImage image = VncServer::readFrame(&m_window);
            const auto read = std::chrono::steady_clock::now();
            // The bare reference: the same pixels read into memory as they lie, nothing more.
            m_bare.resize(800 * 480 * 4);
            QOpenGLContext::currentContext()->functions()->glReadPixels(
                0, 0, 800, 480, GL_RGBA, GL_UNSIGNED_BYTE, m_bare.data());
            const auto end = std::chrono::steady_clock::now();
            QMutexLocker lock(&m_mutex);
            m_frame = image;
            m_seconds = std::chrono::duration<double>(read - start).count();
            m_bareSeconds = std::chrono::duration<double>(end - read).count();
            ++m_grabs;
        }, Qt::DirectConnection);
        m_window.show();
    }

    bool usable() const
    {
        return m_item && m_window.rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL;
    }

    // Asks for a rendering and returns its grab, how long the read-back took and how long a
    // bare read of the same pixels took.
    QImage next(double *seconds, double *bareSeconds)
    {
        const int before = grabs();
        m_window.update();
        QElapsedTimer limit;
        limit.start();
        while (grabs() == before && limit.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QMutexLocker lock(&m_mutex);
        *seconds = m_seconds;
        *bareSeconds = m_bareSeconds;
        return m_frame;
    }

private:
    int grabs()
    {
        QMutexLocker lock(&m_mutex);
        return m_grabs;
    }

    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_item;
    QMutex m_mutex;
    QImage m_frame;
    double m_seconds = 0;
    double m_bareSeconds = 0;
    int m_grabs = 0;
    std::vector<uchar> m_bare; // render thread only
};

GrabbedWindow *g_window = nullptr;

void BM_GrabTightJpegUpdate(benchmark::State &state)
{
    if (!g_window || !g_window->usable()) {
        state.SkipWithError("no OpenGL scene graph here (run under Xvfb): the server grabs nothing");
        return;
    }
    RfbEncoder encoder;
    QByteArray out;
    out.reserve(800 * 480 * 4 + 64);
    QBuffer device(&out);
    device.open(QIODevice::WriteOnly);
    RfbStream stream(&device);
    double grabs = 0;
    for (auto _ : state) {
        double grab = 0, bare = 0;
        const QImage image = g_window->next(&grab, &bare);
        if (image.size() != frame().size()) {
            state.SkipWithError("the window gave no frame");
            return;
        }
        // Only the grab and the encode count: the window renders whether a viewer looks or not.
        const auto start = std::chrono::steady_clock::now();
        out.resize(0);
        device.seek(0);
        encoder.writeTightJpegUpdate(image, QRegion(image.rect()), kQualityLevel, stream);
        benchmark::DoNotOptimize(out.data());
        const std::chrono::duration<double> encode = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(grab + encode.count());
        grabs += grab;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["grab_ms"] = grabs * 1e3 / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["bytes"] = out.size();
}

// The picture compressed by Qt's image writer into out: the bare JPEG encode.
void bareJpeg(QByteArray &out)
{
    out.resize(0);
    QBuffer device(&out);
    device.open(QIODevice::WriteOnly);
    QImageWriter writer(&device, "jpeg");
    writer.setQuality(kJpegQuality);
    writer.write(frame());
    benchmark::DoNotOptimize(out.data());
}

// The reference for the grabbed frame: a bare read of the same pixels, then a bare JPEG encode.
void BM_BareReadJpegEncode(benchmark::State &state)
{
    if (!g_window || !g_window->usable()) {
        state.SkipWithError("no OpenGL scene graph here (run under Xvfb)");
        return;
    }
    QByteArray out;
    for (auto _ : state) {
        double grab = 0, bare = 0;
        g_window->next(&grab, &bare);
        const auto start = std::chrono::steady_clock::now();
        bareJpeg(out);
        const std::chrono::duration<double> encode = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(bare + encode.count());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_BareJpegEncode(benchmark::State &state)
{
    QByteArray out;
    for (auto _ : state)
        bareJpeg(out);
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes"] = out.size();
}

void rawUpdate(benchmark::State &state, const QByteArray &pixelFormat)
{
    RfbEncoder encoder;
    if (!pixelFormat.isEmpty()) {
        QByteArray in = pixelFormat;
        QBuffer src(&in);
        src.open(QIODevice::ReadOnly);
        RfbStream from(&src);
        encoder.readPixelFormat(from);
    }
    updateLoop(state, encoder, [](RfbEncoder &e, const QRegion &region, RfbStream &stream) {
        e.writeRawUpdate(frame(), region, stream);
    });
}

void BM_RawUpdateServerFormat(benchmark::State &state)
{
    rawUpdate(state, QByteArray());
}

void BM_RawUpdate565(benchmark::State &state)
{
    // 3 padding bytes, 16 bits, depth 16, big-endian, true colour, maxima 31/63/31, shifts 11/5/0
    rawUpdate(state, QByteArray::fromHex("000000" "10100101" "001f003f001f" "0b0500" "000000"));
}

void BM_BareFrameCopy(benchmark::State &state)
{
    QByteArray out(int(frame().sizeInBytes()), '\0');
    for (auto _ : state) {
        std::memcpy(out.data(), frame().constBits(), size_t(frame().sizeInBytes()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_TightJpegUpdate)->Unit(benchmark::kMillisecond)->Apply(benchratio::shortest);
BENCHMARK(BM_GrabTightJpegUpdate)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(benchratio::shortest);
BENCHMARK(BM_BareReadJpegEncode)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(benchratio::shortest);
BENCHMARK(BM_BareJpegEncode)->Unit(benchmark::kMillisecond)->Apply(benchratio::shortest);
BENCHMARK(BM_RawUpdateServerFormat)->Unit(benchmark::kMillisecond)->Apply(benchratio::shortest);
BENCHMARK(BM_RawUpdate565)->Unit(benchmark::kMillisecond)->Apply(benchratio::shortest);
BENCHMARK(BM_BareFrameCopy)->Unit(benchmark::kMillisecond)->Apply(benchratio::shortest);

} // namespace

int main(int argc, char **argv)
{
    // Text needs fonts and so a GUI application; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Qt Quick aborts where it finds no OpenGL (the offscreen platform): no window there, and
    // the grab cases report why they are skipped.
    std::unique_ptr<GrabbedWindow> window;
    if (QOpenGLContext().create())
        window = std::make_unique<GrabbedWindow>();
    else
        std::fprintf(stderr, "bench_remoteview: no OpenGL here (run under Xvfb): the grab cases are skipped\n");
    g_window = window.get();
    // A frame to a viewer costs little more than reading the pixels and compressing them.
    const bool met = benchratio::runAndReport(argc, argv, {
        {"BM_TightJpegUpdate", "BM_BareJpegEncode", 1.2},
        {"BM_GrabTightJpegUpdate", "BM_BareReadJpegEncode", 1.5},
        {"BM_RawUpdateServerFormat", "BM_BareFrameCopy", 0},
    });
    g_window = nullptr;
    return met ? 0 : 1;
}
