#include "app/ChartChannelBuffer.h"

#include <atomic>
#include <cmath>

uint64_t ChartChannelBuffer::newLineage()
{
    static std::atomic<uint64_t> next{1};
    return next++;
}

void ChartChannelBuffer::keepNewest(int count)
{
    const int drop = points.size() - (count < 0 ? 0 : count);
    if (drop > 0) {
        points.remove(0, drop);
        lineage = newLineage();
    }
}

void ChartChannelBuffer::mergePairs()
{
    const int half = points.size() / 2;
    QPointF *p = points.data();
    for (int k = 0; k < half; ++k)
        p[k] = QPointF(p[2 * k].x(), p[2 * k + 1].y());
    points.resize(half);
    lineage = newLineage();
}

QVector<QPointF> ChartChannelBuffer::columnExtremes(const QVector<QPointF> &points, double left,
                                                   double columnWidth, double rowHeight, Resume *resume)
{
    if (!(columnWidth > 0.0) || points.size() < 3) {
        if (resume)
            *resume = Resume();
        return points;
    }
    const double band = rowHeight > 0.0 ? rowHeight / 2.0 : 0.0;
    QVector<QPointF> out;
    out.reserve(points.size());
    // A point within half a row of the two before it replaces the middle one: a flat stretch
    // keeps its ends.
    auto keep = [&out, band](const QPointF &p) {
        const int n = out.size();
        if (band > 0.0 && n >= 2) {
            const double a = out[n - 2].y();
            const double b = out[n - 1].y();
            if (std::fabs(a - b) < band && std::fabs(b - p.y()) < band && std::fabs(a - p.y()) < band) {
                out[n - 1] = p;
                return;
            }
        }
        out.append(p);
    };
    const QPointF *p = points.constData();
    const int n = points.size();
    int k = 0;
    if (resume && resume->from > 0 && resume->from < n) {
        out = resume->kept;
        k = resume->from;
    }
    while (k < n) {
        const double column = std::floor((p[k].x() - left) / columnWidth);
        // The column ends where the next one begins; the points are in time order.
        const double end = left + (column + 1.0) * columnWidth;
        // Ties: the first lowest and the last highest point.
        int low = k;
        int high = k;
        int j = k + 1;
        for (; j < n && p[j].x() < end; ++j) {
            if (p[j].y() < p[low].y())
                low = j;
            if (p[j].y() >= p[high].y())
                high = j;
        }
        // The column of the newest point: the next thinning begins again here.
        if (resume && j == n) {
            resume->from = k;
            resume->kept = out;
        }
        if (p[high].y() - p[low].y() < rowHeight) {
            // Within one row: its first point, and in the last column the newest as well,
            // which ends the line.
            keep(p[k]);
            if (j == n && j - 1 > k)
                keep(p[j - 1]);
        } else {
            keep(p[std::min(low, high)]);
            if (low != high)
                keep(p[std::max(low, high)]);
        }
        k = j;
    }
    return out;
}
