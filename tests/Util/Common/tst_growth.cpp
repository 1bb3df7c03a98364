#include "Util/Common/Growth.h"

#include <QPointF>
#include <QVector>
#include <QtTest>

#include <vector>

// Arrays filled block by block (the viewer's points, the CSV export's columns) must not be
// copied whole for every block.
class TestGrowth : public QObject
{
    Q_OBJECT

    // Fills blocks of the given size and counts how often the array moved.
    template<typename Array>
    static int movesWhileFilling(int blocks, int block)
    {
        Array array;
        int moves = 0;
        const void *at = nullptr;
        for (int b = 0; b < blocks; ++b) {
            util::reserveMore(array, block);
            if (array.data() != at && array.size() > 0)
                ++moves;
            at = array.data();
            for (int i = 0; i < block; ++i)
                array.push_back(typename Array::value_type());
            if (array.data() != at)
                ++moves; // the reserve was too small for the block
            at = array.data();
        }
        return moves;
    }

private slots:
    void blockByBlockFillMovesLogarithmically_data()
    {
        QTest::addColumn<int>("blocks");
        QTest::addColumn<int>("block");
        QTest::newRow("many small blocks") << 5000 << 3;
        QTest::newRow("large blocks") << 1000 << 1000;
        QTest::newRow("blocks of one") << 20000 << 1;
    }
    void blockByBlockFillMovesLogarithmically()
    {
        QFETCH(int, blocks);
        QFETCH(int, block);
        // Doubling: about log2(blocks) moves; an exact reserve per block moves every time.
        QVERIFY2(movesWhileFilling<QVector<QPointF>>(blocks, block) <= 20, "QVector<QPointF>");
        QVERIFY2(movesWhileFilling<QVector<double>>(blocks, block) <= 20, "QVector<double>");
        QVERIFY2(movesWhileFilling<std::vector<double>>(blocks, block) <= 20, "std::vector<double>");
    }

    void reservesAtLeastWhatIsAsked()
    {
        QVector<double> a(10);
        a.squeeze();
        util::reserveMore(a, 1000);
        QVERIFY(a.capacity() >= 1010);
        util::reserveMore(a, 0);
        util::reserveMore(a, -5); // nothing to make room for
        QVERIFY(a.capacity() >= 1010);
        QCOMPARE(a.size(), 10);
    }
};

QTEST_APPLESS_MAIN(TestGrowth)
#include "tst_growth.moc"
