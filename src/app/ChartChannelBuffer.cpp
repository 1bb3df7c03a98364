#include "app/ChartChannelBuffer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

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
    const double tolerance = rowHeight > 0.0 ? rowHeight * kLineTolerance : 0.0;
    QVector<QPointF> out;
    out.reserve(points.size());
    // The slopes from the point before the last kept one that keep every point left out since
    // within the tolerance of the line; and whether the last kept point may be left out.
    Sleeve sleeve;
    auto openSleeve = [&sleeve](bool single) {
        sleeve.low = -std::numeric_limits<double>::infinity();
        sleeve.high = std::numeric_limits<double>::infinity();
        sleeve.lastSingle = single;
    };
    // Narrows the sleeve by the window of b, which the line from a on leaves out; true while the
    // line from a to p stays within it.
    auto narrow = [&sleeve, tolerance](const QPointF &a, const QPointF &b, const QPointF &p) {
        const double db = b.x() - a.x();
        const double dp = p.x() - a.x();
        if (!(db > 0.0) || !(dp > 0.0)) {
            sleeve.low = std::numeric_limits<double>::infinity();
            sleeve.high = -std::numeric_limits<double>::infinity();
            return false;
        }
        sleeve.low = std::max(sleeve.low, (b.y() - tolerance - a.y()) / db);
        sleeve.high = std::min(sleeve.high, (b.y() + tolerance - a.y()) / db);
        const double slope = (p.y() - a.y()) / dp;
        return sleeve.low <= slope && slope <= sleeve.high;
    };
    // A point within half a row of the two before it replaces the middle one: a flat stretch
    // keeps its ends. A point that is its column's only one is left out as well where the line
    // past it stays within a quarter row of it and of every point left out before: a slope is
    // drawn by its ends, not by a point per column. The lowest and highest point of a column that
    // spans a row are never left out.
    auto keep = [&](const QPointF &p, bool single) {
        const int n = out.size();
        if (band > 0.0 && n >= 2) {
            const QPointF a = out[n - 2];
            const QPointF b = out[n - 1];
            if (std::fabs(a.y() - b.y()) < band && std::fabs(b.y() - p.y()) < band
                && std::fabs(a.y() - p.y()) < band) {
                if (!narrow(a, b, p)) {
                    sleeve.low = std::numeric_limits<double>::infinity();
                    sleeve.high = -std::numeric_limits<double>::infinity();
                }
                out[n - 1] = p;
                sleeve.lastSingle = single;
                return;
            }
            if (sleeve.lastSingle) {
                const Sleeve before = sleeve;
                if (narrow(a, b, p)) {
                    out[n - 1] = p;
                    sleeve.lastSingle = single;
                    return;
                }
                sleeve = before;
            }
        }
        out.append(p);
        openSleeve(single);
    };
    openSleeve(false);
    const QPointF *p = points.constData();
    const int n = points.size();
    int k = 0;
    if (resume && resume->from > 0 && resume->from < n) {
        out = resume->kept;
        sleeve = resume->sleeve;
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
            resume->sleeve = sleeve;
        }
        if (p[high].y() - p[low].y() < rowHeight) {
            // Within one row: its first point, and in the last column the newest as well,
            // which ends the line.
            keep(p[k], true);
            if (j == n && j - 1 > k)
                keep(p[j - 1], true);
        } else {
            keep(p[std::min(low, high)], false);
            if (low != high)
                keep(p[std::max(low, high)], false);
        }
        k = j;
    }
    return out;
}
