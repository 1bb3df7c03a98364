#include "app/ChartChannelBuffer.h"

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
