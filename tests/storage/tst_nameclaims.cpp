#include "TestDeviceRoot.h"
#include "storage/NameClaims.h"

#include <QtTest>

#include <atomic>
#include <thread>

using NameClaims::Writer;

// The one rule for writers of a stored name: who may hold a name beside whom, which names are
// one, and a free name chosen and held in one step.
class TestNameClaims : public QObject
{
    Q_OBJECT
private slots:
    void writersOfOneName_data();
    void writersOfOneName();
    void namesThatAreOne_data();
    void namesThatAreOne();
    void releasedNameIsFreeAgain();
    void claimFreeSkipsHeldAndStoredNames();
    void claimFreeRacingClaimsNeverShareAName();

private:
    TestDeviceRoot m_root;
    QString internal(const QString &name) const { return m_root.path("/mnt/mntuser/data/Measurements/" + name); }
    QString stick(const QString &name) const { return m_root.path("/media/usb0p0/Measurements/" + name); }
};

void TestNameClaims::writersOfOneName_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<bool>("secondHolds");
    const int save = int(Writer::Save);
    QTest::newRow("save beside save") << save << save << true;
    for (Writer w : {Writer::Upload, Writer::Move, Writer::Rename, Writer::Delete}) {
        const QByteArray n = QByteArray::number(int(w));
        QTest::newRow("save, then writer " + n) << save << int(w) << false;
        QTest::newRow("writer " + n + ", then save") << int(w) << save << false;
        QTest::newRow("writer " + n + ", then an upload") << int(w) << int(Writer::Upload) << false;
        QTest::newRow("writer " + n + ", then a rename") << int(w) << int(Writer::Rename) << false;
    }
}

void TestNameClaims::writersOfOneName()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(bool, secondHolds);
    const NameClaims::Claim a = NameClaims::claim(Writer(first), internal("R.dwco"));
    QVERIFY(a.held());
    const NameClaims::Claim b = NameClaims::claim(Writer(second), internal("R.dwco.preview"));
    QCOMPARE(b.held(), secondHolds);
    QVERIFY(NameClaims::isHeld(internal("R.dwco.index")));
}

void TestNameClaims::namesThatAreOne_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("one");
    const QString in = m_root.path("/mnt/mntuser/data/");
    const QString usb = m_root.path("/media/usb0p0/");
    QTest::newRow("a recording's four files") << in + "Measurements/X.dwco" << in + "Measurements/X.dwco.preview.index" << true;
    QTest::newRow("other letter case on the stick") << usb + "Templates/T.dwct" << usb + "Templates/t.DWCT" << true;
    QTest::newRow("other letter case internally") << in + "Templates/T.dwct" << in + "Templates/t.dwct" << false;
    QTest::newRow("same name, other storage") << in + "Media/B.png" << usb + "Media/B.png" << false;
    QTest::newRow("same name, other folder") << in + "Media/B.png" << in + "Templates/B.png" << false;
    QTest::newRow("a picture and a recording") << in + "Measurements/X.png" << in + "Measurements/X.dwco" << false;
    QTest::newRow("path spelt with a dot") << in + "Media/./B.png" << in + "Media/B.png" << true;
}

void TestNameClaims::namesThatAreOne()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, one);
    const NameClaims::Claim first = NameClaims::claim(Writer::Upload, a);
    QVERIFY(first.held());
    QCOMPARE(NameClaims::claim(Writer::Move, b).held(), !one);
}

void TestNameClaims::releasedNameIsFreeAgain()
{
    NameClaims::Claim a = NameClaims::claim(Writer::Save, stick("S.dwco"));
    NameClaims::Claim b = NameClaims::claim(Writer::Save, stick("s.dwco"));
    QVERIFY(a && b);
    a.release();
    QVERIFY(!NameClaims::claim(Writer::Upload, stick("S.dwco"))); // the second save still has it
    NameClaims::Claim moved = std::move(b);
    QVERIFY(!b.held());
    QVERIFY(!NameClaims::claim(Writer::Upload, stick("S.dwco")));
    moved = NameClaims::Claim();
    QVERIFY(!NameClaims::isHeld(stick("S.dwco")));
    QVERIFY(NameClaims::claim(Writer::Upload, stick("S.dwco")));
}

void TestNameClaims::claimFreeSkipsHeldAndStoredNames()
{
    QVERIFY(m_root.writeFile("/mnt/mntuser/data/Measurements/N.dwco.preview", "x"));
    const NameClaims::Claim upload = NameClaims::claim(Writer::Upload, internal("N(1).dwco"));
    const auto candidate = [this](int n) { return internal(n ? QStringLiteral("N(%1).dwco").arg(n) : "N.dwco"); };
    const auto taken = [this](const QString &path) {
        return QFileInfo::exists(path) || QFileInfo::exists(path + ".preview");
    };
    QString chosen;
    const NameClaims::Claim save = NameClaims::claimFree(Writer::Save, candidate, taken, 3, &chosen);
    QVERIFY(save.held());
    QCOMPARE(chosen, internal("N(2).dwco"));
    QVERIFY(!NameClaims::claim(Writer::Upload, internal("N(2).dwco.index")));
    const NameClaims::Claim next = NameClaims::claimFree(Writer::Save, candidate, taken, 2, &chosen);
    QVERIFY(!next.held());
    QVERIFY(chosen.isEmpty());
}

void TestNameClaims::claimFreeRacingClaimsNeverShareAName()
{
    // Threads choose names from one list at once, each holding what it chose: no two hold one.
    const auto candidate = [this](int n) { return stick(QStringLiteral("Race(%1).dwco").arg(n)); };
    const auto free = [](const QString &) { return false; };
    QVector<QString> chosen(64);
    std::vector<NameClaims::Claim> claims(64);
    // Threads the sanitizer sees start and end: Qt Concurrent's hand-overs are inside Qt.
    std::vector<std::thread> threads;
    for (int i = 0; i < 64; ++i) {
        QString *out = &chosen[i];
        threads.emplace_back([&, i, out] {
            claims[size_t(i)] = NameClaims::claimFree(Writer::Save, candidate, free, 100, out);
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    QSet<QString> unique;
    for (const QString &c : chosen) {
        QVERIFY(!c.isEmpty());
        unique.insert(c);
    }
    QCOMPARE(unique.size(), 64);
}

QTEST_GUILESS_MAIN(TestNameClaims)
#include "tst_nameclaims.moc"
