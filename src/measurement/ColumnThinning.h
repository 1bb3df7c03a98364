#pragma once

#include <QPointF>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// What a curve of count points over [xMin, xMax] shows in that many pixel columns, fed one point
// at a time in their order: all of them while they are at most two per column, else each
// column's lowest and highest value in their order, so that no peak is lost (a column of gaps
// keeps only its first gap). x moves by xShift. The points need not be in memory all at once.
class ColumnThinning
{
public:
    ColumnThinning(uint64_t count, double xMin, double xMax, int columns, double xShift = 0)
        : m_columns(columns)
        , m_xMin(xMin)
        , m_xShift(xShift)
        , m_whole(columns <= 0 || count <= 2 * uint64_t(columns) || !(xMax > xMin))
        , m_perColumn(m_whole ? 0 : double(columns) / (xMax - xMin))
    {
        m_shown.reserve(int(m_whole ? std::min<uint64_t>(count, 1u << 26) : 2 * uint64_t(columns) + 2));
    }

    // Every point is shown as it is (moved by xShift).
    bool keepsAll() const { return m_whole; }

    void add(const QPointF &p)
    {
        if (m_whole) {
            m_shown.append(QPointF(p.x() + m_xShift, p.y()));
            return;
        }
        // Still in the present column: no floor needed (it costs a library call per point).
        const double t = (p.x() - m_xMin) * m_perColumn;
        if (!(t >= m_columnLow && t < m_columnHigh)) {
            const double c = std::floor(t);
            const int column = int(std::max(0.0, std::min(c, double(m_columns - 1))));
            if (column != m_column) {
                flush();
                m_column = column;
            }
            // Where t stays in the column; the first and last also take what lies beyond them.
            m_columnLow = column == 0 ? -std::numeric_limits<double>::infinity() : double(column);
            m_columnHigh = column == m_columns - 1 ? std::numeric_limits<double>::infinity() : double(column) + 1;
        }
        const double y = p.y();
        if (std::isnan(y)) {
            if (!m_hasGap) {
                m_gap = p;
                m_hasGap = true;
            }
            return;
        }
        if (!m_hasValue || y < m_low.y()) {
            m_low = p;
            m_lowOrder = m_order;
        }
        if (!m_hasValue || y > m_high.y()) {
            m_high = p;
            m_highOrder = m_order;
        }
        m_hasValue = true;
        ++m_order;
    }

    QVector<QPointF> take()
    {
        flush();
        return std::move(m_shown);
    }

private:
    void flush()
    {
        if (m_hasValue) {
            const bool lowFirst = m_lowOrder <= m_highOrder;
            append(lowFirst ? m_low : m_high);
            if (m_lowOrder != m_highOrder)
                append(lowFirst ? m_high : m_low);
        } else if (m_hasGap) {
            append(m_gap);
        }
        m_hasValue = false;
        m_hasGap = false;
        m_order = 0;
    }
    void append(const QPointF &p) { m_shown.append(QPointF(p.x() + m_xShift, p.y())); }

    const int m_columns;
    const double m_xMin;
    const double m_xShift;
    const bool m_whole;
    const double m_perColumn;
    QVector<QPointF> m_shown;
    int m_column = -1;
    double m_columnLow = 0;
    double m_columnHigh = 0; // empty until the first point
    QPointF m_low, m_high, m_gap;
    uint64_t m_order = 0, m_lowOrder = 0, m_highOrder = 0;
    bool m_hasValue = false;
    bool m_hasGap = false;
};
