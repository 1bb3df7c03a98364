/*
 * Checks the claims that keep two writers off one stored name. A Claim holds its name from claim()
 * or claimFree() until it is released, overwritten or destroyed, and takeRoom() adds a place in a
 * folder with a limit, which goes with the claim. Names are compared by a key that joins a
 * recording's files and, on the stick, ignores letter case. The threaded tests force the critical
 * order with promises instead of sleeping. They join their threads before checking results, since
 * a failed QVERIFY returns at once and destroying a std::thread that is not joined ends the
 * program.
 */
#include "TestDeviceRoot.h"
#include "storage/NameClaims.h"

#include "storage/StoredFileList.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using NameClaims::Writer;

namespace {

// The bound on a wait for an event that a faulty rule never brings: the test fails then instead
// of hanging.
constexpr std::chrono::seconds kNever(10);

// False means that the time ran out. The waiting side then goes on, and the checks at the end of
// the test report it.
bool comes(const std::shared_future<void> &event)
{
    return event.wait_for(kNever) == std::future_status::ready;
}

} // namespace

// The one rule for writers of a stored name: who may hold a name beside whom, which names are
// one, a free name chosen and held in one step without a claim waiting on the disk, and the
// place of a new name in a folder with a limit counted and taken in one step.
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
    void claimFreeAsksTheDiskWithoutTheRule();
    void roomCountedAndTakenInOneStep();
    void roomOfReplacedAndReleasedNames();
    void nameOnDiskByKey_data();
    void nameOnDiskByKey();

private:
    // Qt Test runs all tests on one object, so they share this root and see files left by earlier
    // ones. The two tests that count places therefore use different folders.
    TestDeviceRoot m_root;
    QString internal(const QString &name) const { return m_root.path("/mnt/mntuser/data/Measurements/" + name); }
    QString stick(const QString &name) const { return m_root.path("/media/usb0p0/Measurements/" + name); }
};

// Only two saves may hold one name together. The loop tries each other writer before and after a
// save, and then against an upload and a rename, so the rule is checked in both orders.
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

// The calls name three different files of one recording, so each row also relies on their sharing
// one name. Both claims live until the function ends.
void TestNameClaims::writersOfOneName()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(bool, secondHolds);
    const NameClaims::Claim a = NameClaims::claim(Writer(first), internal("R.dwco"));
    QVERIFY(a.held());
    const NameClaims::Claim b = NameClaims::claim(Writer(second), internal("R.dwco.preview"));
    QCOMPARE(b.held(), secondHolds);
    // This holds in the refused rows too: a failed second claim does not disturb the first.
    QVERIFY(NameClaims::isHeld(internal("R.dwco.index")));
}

// Two rules meet here: a recording's files are one name, and letter case counts internally but not
// on the stick. So MIX.DWCO.Preview belongs to Mix.dwco on the stick, while Mix.DWCO.preview is a
// name of its own internally.
void TestNameClaims::namesThatAreOne_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("one");
    const QString in = m_root.path("/mnt/mntuser/data/");
    const QString usb = m_root.path("/media/usb0p0/");
    QTest::newRow("a recording's four files") << in + "Measurements/X.dwco" << in + "Measurements/X.dwco.preview.index" << true;
    QTest::newRow("other letter case on the stick") << usb + "Templates/T.dwct" << usb + "Templates/t.DWCT" << true;
    QTest::newRow("a recording's files in other letter case on the stick")
        << usb + "Measurements/Mix.dwco" << usb + "Measurements/MIX.DWCO.Preview" << true;
    QTest::newRow("a recording's files in other letter case internally")
        << in + "Measurements/Mix.dwco" << in + "Measurements/Mix.DWCO.preview" << false;
    QTest::newRow("other letter case internally") << in + "Templates/T.dwct" << in + "Templates/t.dwct" << false;
    QTest::newRow("same name, other storage") << in + "Media/B.png" << usb + "Media/B.png" << false;
    QTest::newRow("same name, other folder") << in + "Media/B.png" << in + "Templates/B.png" << false;
    QTest::newRow("a picture and a recording") << in + "Measurements/X.png" << in + "Measurements/X.dwco" << false;
    // Two spellings of one path must not pass as two names.
    QTest::newRow("path spelt with a dot") << in + "Media/./B.png" << in + "Media/B.png" << true;
}

void TestNameClaims::namesThatAreOne()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, one);
    const NameClaims::Claim first = NameClaims::claim(Writer::Upload, a);
    QVERIFY(first.held());
    // Upload and Move exclude each other, so the second claim fails just when both paths are one
    // name. It is a temporary and lets go at the end of the statement.
    QCOMPARE(NameClaims::claim(Writer::Move, b).held(), !one);
}

// Two saves share the name, so it is free only after both have let go. Moving a claim hands the
// name over without freeing it in between, and assigning an empty claim releases the old one.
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

// N.dwco is out because its preview is on disk and N(1) because an upload holds it, so the first
// free name is N(2).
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
    // The limit is the last number tried, so 0, 1 and 2 all fail here. N(2) is held by a save, and
    // though claim() would let a second save share it, claimFree() takes only a name that nobody
    // holds. The chosen path is then cleared.
    const NameClaims::Claim next = NameClaims::claimFree(Writer::Save, candidate, taken, 2, &chosen);
    QVERIFY(!next.held());
    QVERIFY(chosen.isEmpty());
}

void TestNameClaims::claimFreeRacingClaimsNeverShareAName()
{
    // Two saves choose from one list at once. The first asks the disk about the first name and
    // waits there until the second has asked about it too or has chosen: a choice that holds
    // the name only after the disk was asked lets both take it.
    const auto candidate = [this](int n) { return stick(QStringLiteral("Race(%1).dwco").arg(n)); };
    std::promise<void> secondAsked;
    std::promise<void> secondDone;
    const std::shared_future<void> secondAskedOrDone = secondAsked.get_future().share();
    std::promise<void> firstAsking;
    const auto firstTaken = [&](const QString &path) {
        if (path == candidate(0)) {
            firstAsking.set_value();
            comes(secondAskedOrDone);
        }
        return false;
    };
    // A promise may be set only once, and tell() is called from two places.
    std::atomic<bool> told{false};
    const auto tell = [&] {
        if (!told.exchange(true))
            secondAsked.set_value();
    };
    // Under the rule this is not asked about Race(0): the second save passes over the held name
    // and asks about Race(1). The tell() after its choice then lets the first one go on.
    const auto secondTaken = [&](const QString &path) {
        if (path == candidate(0))
            tell();
        return false;
    };
    QString firstName;
    QString secondName;
    NameClaims::Claim first;
    NameClaims::Claim second;
    std::thread a([&] { first = NameClaims::claimFree(Writer::Save, candidate, firstTaken, 3, &firstName); });
    // The second save starts only after the first is inside its look at the disk.
    const bool firstAsked = comes(firstAsking.get_future().share());
    std::thread b([&] {
        second = NameClaims::claimFree(Writer::Save, candidate, secondTaken, 3, &secondName);
        tell(); // chosen, maybe past the first name without asking about it
    });
    // The joins also make the claims and names written by the threads readable here.
    a.join();
    b.join();
    QVERIFY(firstAsked);
    QVERIFY(first && second);
    QCOMPARE(firstName, candidate(0));
    QCOMPARE(secondName, candidate(1));
}

void TestNameClaims::claimFreeAsksTheDiskWithoutTheRule()
{
    // A save looks at a slow stick: other writers' claims, of an unrelated internal name and a
    // free name chosen elsewhere, do not wait for that disk. The name being asked about is held.
    const auto slowCandidate = [this](int n) { return stick(QStringLiteral("Slow(%1).dwco").arg(n)); };
    std::promise<void> asking;
    std::promise<void> answer;
    const std::shared_future<void> answered = answer.get_future().share();
    // Plays the slow stick: it reports that it was asked, then waits for the answer, ten seconds
    // at most.
    const auto slowDisk = [&](const QString &) {
        asking.set_value();
        comes(answered);
        return false;
    };
    NameClaims::Claim slow;
    std::thread saver([&] { slow = NameClaims::claimFree(Writer::Save, slowCandidate, slowDisk, 3, nullptr); });
    const bool askingSeen = comes(asking.get_future().share());

    std::promise<void> othersDone;
    NameClaims::Claim rename;
    NameClaims::Claim save;
    bool slowNameHeld = false;
    std::thread others([&] {
        rename = NameClaims::claim(Writer::Rename, internal("Other.dwco"));
        // A limit of 0 leaves one candidate, and nullptr means that the chosen path is not wanted.
        save = NameClaims::claimFree(Writer::Save, [this](int) { return internal("Quick.dwco"); },
                                     [](const QString &) { return false; }, 0, nullptr);
        // Refused while the disk has not yet answered: claimFree() holds the name first and asks
        // about it second.
        slowNameHeld = !NameClaims::claim(Writer::Upload, slowCandidate(0));
        othersDone.set_value();
    });
    // This is read before the answer is given. If claims were locked out during the look at the
    // disk, the other thread could not finish in time and this would be false.
    const bool othersMeanwhile = comes(othersDone.get_future().share());
    // The saver is let go before anything is checked, so that both joins return.
    answer.set_value();
    saver.join();
    others.join();
    QVERIFY(askingSeen);
    QVERIFY2(othersMeanwhile, "a claim waited for another writer's look at the disk");
    QVERIFY(rename && save && slow);
    QVERIFY(slowNameHeld);
}

void TestNameClaims::roomCountedAndTakenInOneStep()
{
    // Two stored pictures, room for three: two new names ask for the last place at once, the
    // first held between its count and its taking. One gets it, the other is refused.
    QVERIFY(m_root.writeFile("/mnt/mntuser/data/Media/A.png", "a"));
    QVERIFY(m_root.writeFile("/mnt/mntuser/data/Media/B.png", "b"));
    const QString folder = m_root.path("/mnt/mntuser/data/Media");
    const auto stored = [&folder] { return managers::storedfiles::listFolder(folder, {"*.png"}); };
    // Both names are claimed but have no room yet. A claim alone does not count against the limit,
    // or the second would already find the folder full.
    NameClaims::Claim held = NameClaims::claim(Writer::Save, folder + "/Held.png");
    NameClaims::Claim other = NameClaims::claim(Writer::Upload, folder + "/Other.png");
    QVERIFY(held && other);

    std::promise<void> counted;
    std::promise<void> go;
    const std::shared_future<void> going = go.get_future().share();
    const QString heldKey = NameClaims::keyOf(folder + "/Held.png");
    // Makes only the first count wait, so the promise is set once. The key is compared before the
    // flag, so the other thread never touches it.
    bool first = true;
    NameClaims::setRoomCountObserver([&](const QString &key) {
        if (key == heldKey && first) {
            first = false;
            counted.set_value();
            comes(going);
        }
    });
    // The observer refers to locals of this function, so it is cleared on every way out before
    // they are destroyed.
    const auto end = qScopeGuard([] { NameClaims::setRoomCountObserver({}); });
    bool heldTook = false;
    std::thread taker([&] { heldTook = NameClaims::takeRoom(held, 3, stored); });
    const bool countedSeen = comes(counted.get_future().share());
    // The waiting claim has counted two pictures. This one now takes the third place, so the other
    // must find 2 + 1 = 3 places used when it goes on, and is refused.
    const bool otherTook = NameClaims::takeRoom(other, 3, stored);
    go.set_value();
    taker.join();
    QVERIFY(countedSeen);
    QVERIFY(otherTook);
    QVERIFY2(!heldTook, "both took the last place");
}

void TestNameClaims::roomOfReplacedAndReleasedNames()
{
    QVERIFY(m_root.writeFile("/mnt/mntuser/data/Templates/A.dwct", "a"));
    QVERIFY(m_root.writeFile("/mnt/mntuser/data/Templates/B.dwct", "b"));
    const QString folder = m_root.path("/mnt/mntuser/data/Templates");
    const auto stored = [&folder] { return managers::storedfiles::listFolder(folder, {"*.dwct"}); };
    // A full folder still takes a file over a stored one of its name: it adds none.
    NameClaims::Claim replacing = NameClaims::claim(Writer::Upload, folder + "/A.dwct");
    // A.dwct and B.dwct already fill the limit of 2, but A.dwct is one of them.
    QVERIFY(NameClaims::takeRoom(replacing, 2, stored));
    NameClaims::Claim fresh = NameClaims::claim(Writer::Save, folder + "/C.dwct");
    QVERIFY(!NameClaims::takeRoom(fresh, 2, stored));
    QVERIFY(fresh.held()); // refused room leaves the name held
    // Room for three: the new name counts from its taking until it is released.
    QVERIFY(NameClaims::takeRoom(fresh, 3, stored));
    NameClaims::Claim next = NameClaims::claim(Writer::Save, folder + "/D.dwct");
    // A, B and the place taken for C make three, although C.dwct is not on disk.
    QVERIFY(!NameClaims::takeRoom(next, 3, stored));
    NameClaims::Claim moved = std::move(fresh);
    // The place moves along with the claim.
    QVERIFY(!NameClaims::takeRoom(next, 3, stored));
    moved.release();
    // C.dwct was never written, so its release frees the place.
    QVERIFY(NameClaims::takeRoom(next, 3, stored));
}

// In no row is the path asked about spelt like the stored one. Where the file system heeds letter
// case, a plain check for that path would miss them all, so the stored names have to be compared
// by key.
void TestNameClaims::nameOnDiskByKey_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("taken");
    QTest::newRow("stick: a recording in other letter case")
        << "/media/usb0p0/Measurements/REC_261215_113901.dwco" << "/media/usb0p0/Measurements/rec_261215_113901.dwco" << true;
    QTest::newRow("stick: a recording's preview alone")
        << "/media/usb0p0/Measurements/Rec.DWCO.preview" << "/media/usb0p0/Measurements/REC.dwco" << true;
    QTest::newRow("stick: a template in other letter case")
        << "/media/usb0p0/Templates/TMP_1.dwct" << "/media/usb0p0/Templates/tmp_1.DWCT" << true;
    QTest::newRow("stick: a picture in other letter case")
        << "/media/usb0p0/Media/screenshot_1.PNG" << "/media/usb0p0/Media/Screenshot_1.png" << true;
    QTest::newRow("stick: another name") << "/media/usb0p0/Media/Shot.png" << "/media/usb0p0/Media/Shot(1).png" << false;
    QTest::newRow("internal: other letter case is another name")
        << "/mnt/mntuser/data/Measurements/REC.dwco" << "/mnt/mntuser/data/Measurements/rec.dwco" << false;
    // One of a recording's files is enough to make its name taken, even without the main file.
    QTest::newRow("internal: a recording's index alone")
        << "/mnt/mntuser/data/Measurements/R.dwco.index" << "/mnt/mntuser/data/Measurements/R.dwco" << true;
}

void TestNameClaims::nameOnDiskByKey()
{
    QFETCH(QString, stored);
    QFETCH(QString, asked);
    QFETCH(bool, taken);
    QVERIFY(m_root.writeFile(stored, "x"));
    // The root outlives the row, and a file left behind could make a later row's name look taken.
    const auto end = qScopeGuard([&] { QFile::remove(m_root.path(stored)); });
    QCOMPARE(NameClaims::nameOnDisk(m_root.path(asked)), taken);
}

QTEST_GUILESS_MAIN(TestNameClaims)
#include "tst_nameclaims.moc"
