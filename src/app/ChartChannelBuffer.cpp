#include "app/ChartChannelBuffer.h"

#include <cmath>

void ChartChannelBuffer::keepNewest(int count)
{
    const int drop = points.size() - (count < 0 ? 0 : count);
    if (drop > 0)
        points.remove(0, drop);
}

void ChartChannelBuffer::mergePairs()
{
    const int half = points.size() / 2;
    QPointF *p = points.data();
    for (int k = 0; k < half; ++k)
        p[k] = QPointF(p[2 * k].x(), p[2 * k + 1].y());
    points.resize(half);
}

QVector<QPointF> ChartChannelBuffer::columnExtremes(const QVector<QPointF> &points, double left,
                                                   double columnWidth)
{
    if (!(columnWidth > 0.0) || points.size() < 3)
        return points;
    QVector<QPointF> out;
    out.reserve(points.size());
    const QPointF *p = points.constData();
    const int n = points.size();
    int k = 0;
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
        out.append(p[std::min(low, high)]);
        if (low != high)
            out.append(p[std::max(low, high)]);
        k = j;
    }
    return out;
}
