/*
 * Checks how a version text is split into four numbers and how versions compare. The numbers alone
 * decide the order, while the text is kept exactly as given, so two versions can be equal with
 * different texts. The tables feed the test function of the same name row by row.
 */
#include "Util/Common/Version.h"

#include <QtTest>

using util::Version;

class TestVersion : public QObject
{
    Q_OBJECT
private slots:
    void parts_data();
    void parts();
    void compare_data();
    void compare();
    void copyAndReset();
};

void TestVersion::parts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("numbers");
    QTest::newRow("four") << "1.2.3.4" << QList<int>{1, 2, 3, 4};
    // An empty part counts as 0 and reading goes on, unlike the letter part below, which ends it:
    // in 1.x.3 the 3 is not taken.
    QTest::newRow("leading point") << ".5" << QList<int>{0, 5, 0, 0};
    QTest::newRow("trailing point") << "2." << QList<int>{2, 0, 0, 0};
    QTest::newRow("five parts") << "1.2.3.4.5" << QList<int>{1, 2, 3, 4};
    // A negative part becomes 0 but does not stop the reading, so the 2 after it still arrives.
    QTest::newRow("negative major") << "-1.2" << QList<int>{0, 2, 0, 0};
    QTest::newRow("letter part") << "1.x.3" << QList<int>{1, 0, 0, 0};
    QTest::newRow("letter first") << "v1.2" << QList<int>{0, 0, 0, 0};
    QTest::newRow("empty") << "" << QList<int>{0, 0, 0, 0};
    QTest::newRow("point only") << "." << QList<int>{0, 0, 0, 0};
    QTest::newRow("blanks and sign") << " 1. +2" << QList<int>{1, 2, 0, 0};
    QTest::newRow("leading zeros") << "01.02" << QList<int>{1, 2, 0, 0};
    // Digits in front of a suffix count: 00-rc1 gives 0.
    QTest::newRow("suffix") << "25.21.00-rc1" << QList<int>{25, 21, 0, 0};
    QTest::newRow("huge saturates") << "99999999999.1" << QList<int>{2147483647, 1, 0, 0};
}

void TestVersion::parts()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, numbers);
    const Version v(text.toStdString());
    QCOMPARE(QList<int>({v.major, v.minor, v.patch, v.build}), numbers);
    QCOMPARE(QString::fromStdString(v.text), text);
}

void TestVersion::compare_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order"); // -1 a < b, 0 equal, 1 a > b
    // Parts compare as numbers: 10 is above 9, although as text 1.10 would sort before 1.9.
    QTest::newRow("1.10 vs 1.9") << "1.10" << "1.9" << 1;
    QTest::newRow("2.0 vs 1.5") << "2.0" << "1.5" << 1;
    QTest::newRow("1.5 vs 2.0") << "1.5" << "2.0" << -1;
    QTest::newRow("same") << "1.2.3.4" << "1.2.3.4" << 0;
    QTest::newRow("texts differ") << "01.2" << "1.2.0" << 0;
    QTest::newRow("short equals long") << "1.2" << "1.2.0.0" << 0;
    QTest::newRow("build decides") << "1.2.3.4" << "1.2.3.5" << -1;
    QTest::newRow("major beats rest") << "2" << "1.99.99.99" << 1;
}

void TestVersion::compare()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    const Version va(a.toStdString()), vb(b.toStdString());
    // Each operator is checked against the one expected order, in both directions, so an operator
    // that disagrees with the others fails.
    QCOMPARE(va == vb, order == 0);
    QCOMPARE(va < vb, order < 0);
    QCOMPARE(va > vb, order > 0);
    QCOMPARE(va >= vb, order >= 0);
    // And the other way round.
    QCOMPARE(vb < va, order > 0);
    QCOMPARE(vb > va, order < 0);
    QCOMPARE(vb >= va, order <= 0);
}

void TestVersion::copyAndReset()
{
    Version v("3.4.5.6");
    Version copy("9");
    copy = v;
    QVERIFY(copy == v);
    QCOMPARE(copy.text, std::string("3.4.5.6"));
    Version &alias = v;
    v = alias; // self-assignment changes nothing
    QCOMPARE(v.build, 6);
    QCOMPARE(v.text, std::string("3.4.5.6"));

    // reset() clears the numbers only. Since equality ignores the text, the kept text needs its
    // own check.
    v.reset();
    QVERIFY(v == Version("0.0.0.0"));
    QCOMPARE(v.text, std::string("3.4.5.6"));
}

QTEST_APPLESS_MAIN(TestVersion)
#include "tst_version.moc"
