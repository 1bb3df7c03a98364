#pragma once

#include <QPointF>
#include <QUuid>
#include <QVector>

#include <cstdint>

// The points of one channel in the live chart: x in milliseconds since the chart start (the
// chart's base time added), y in the channel's display unit. Owned and filled by the chart on
// the GUI thread under the chart's lock.
struct ChartChannelBuffer
{
    // Time of the next point, counted from the chart start.
    uint64_t nextTimeUs = 0;
    bool firstBlock = true;
    QVector<QPointF> points;
    int maxPoints = 10000;
    QUuid uuid;
    // Range in the sensor unit: scales the counts, places over- and underflow, sizes the axis.
    double rangeMin = 0.0;
    double rangeMax = 0.0;
    // One point per 2^shift samples; phase counts the samples already taken towards the next.
    uint32_t shift = 0;
    int32_t phase = 0;
    // Counts every change of the points, so that a refresh can tell an unchanged buffer.
    uint64_t revision = 0;
    // Changes, to a value no buffer had before, whenever points other than the newest change
    // (dropped or merged): while it stays, the buffer has only grown at its end.
    uint64_t lineage = newLineage();

    // Keeps the newest count points (all when there are fewer).
    void keepNewest(int count);
    // Merges neighbour pairs into one point (x of the first, y of the second); an odd last
    // point is dropped.
    void mergePairs();

    // What a line series needs to draw the points on a plot whose pixel columns are
    // columnWidth wide from left on and whose pixel rows are rowHeight high: per column the
    // lowest and the highest point in time order (the first and the last of equal ones), one
    // point where they lie within a row, and of a run of points within half a row of each other
    // only its ends; of a slope of such single points only those that the line between its ends
    // would pass by more than kLineTolerance rows. Points left of left fall into columns of the
    // same width.
    // With resume, the thinning goes on from where the last one on the same columns left off
    // (the buffer having only grown since), and leaves there where the next one can go on: the
    // kept points before the column of the newest point, and where that column begins.
    struct Sleeve
    {
        double low = 0.0;
        double high = 0.0;
        bool lastSingle = false;
    };
    struct Resume
    {
        int from = 0;
        QVector<QPointF> kept;
        Sleeve sleeve;
    };
    // How far, in rows, the line may pass from a point of a slope that it leaves out.
    static constexpr double kLineTolerance = 0.25;
    static QVector<QPointF> columnExtremes(const QVector<QPointF> &points, double left,
                                           double columnWidth, double rowHeight = 0.0,
                                           Resume *resume = nullptr);

    static uint64_t newLineage();
};
