#include "FamilyFolder.h"

#include <QtTest>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

// Two changes of one recording name in a row, as SQLite runs its I/O-error tests: a first one
// (a PC upload's placing new, over a stored recording or of the stored bytes again, the delete,
// the list rename from and to the name, the repair of a cut placing) meets an error at its call
// N, or every call from N on fails (a cut: nothing is answered); then a second one on that name
// meets an error at its call M (one call fails), every call from M on fails (a stick going bad),
// or none; then two clean starts. What was answered holds: a recording the PC or the user was told
// is stored is listed whole (the newest answered, or the older while none was answered), one told
// deleted never comes back, nothing is mixed, the family is whole under its name right after the
// second change unless its answer says otherwise, and a clean start leaves no step file. Every N
// of each first change is run on each kind of file system, with a seeded sample of M
// (QOVII_PAIRS_SEED picks another sample).

using namespace familyfolder;
using namespace recorderfixtures;

Q_DECLARE_METATYPE(Mode)

namespace {

enum First { PlaceNew, PlaceOver, PlaceSame, Delete, RenameFrom, RenameTo, RepairDecided, RepairTakingBack, FirstCount };
enum Second { Resend, UploadNewer, DeleteName, RenameAway, RenameBack, Repair, SecondCount };
enum Fault { NoFault, OneCall, FromCall, OnFile };

const char *firstName(int first)
{
    switch (first) {
    case PlaceNew: return "placing new";
    case PlaceOver: return "placing over";
    case PlaceSame: return "placing the stored bytes";
    case Delete: return "delete";
    case RenameFrom: return "rename REC to NEU";
    case RenameTo: return "rename NEU to REC";
    case RepairDecided: return "repair of a decided placing";
    default: return "repair of a take-back";
    }
}

const char *secondName(int second)
{
    switch (second) {
    case Resend: return "the upload again";
    case UploadNewer: return "a newer upload";
    case DeleteName: return "delete";
    case RenameAway: return "rename REC to NEU";
    case RenameBack: return "rename NEU to REC";
    default: return "repair";
    }
}

const char *faultName(int fault)
{
    switch (fault) {
    case NoFault: return "no error";
    case OneCall: return "error";
    case FromCall: return "every call failing";
    default: return "every call on its file failing";
    }
}

// A change of the folder: an upload of a version as REC, a delete or a rename of a name, the repair.
struct Change
{
    enum Kind { Upload, Remove, Rename, RepairFolder } kind;
    QString version; // an upload's
    QString from;
    QString to;
};

// What the lists may show of each name: the versions (and "none") that what was answered allows.
using Expected = QMap<QString, QSet<QString>>;

QString shown(const QSet<QString> &versions)
{
    QStringList sorted = versions.values();
    sorted.sort();
    return sorted.join('|');
}

// A key of Expected for two names ("NEU|REC"): the versions one of them must hold.
QString either(const QString &a, const QString &b)
{
    return a < b ? a + '|' + b : b + '|' + a;
}

// What an answer (1 done, 2 a placing decided but pending, 0 failed; none for a cut and the
// repair) allows from then on. Empty, or an answer that cannot be true. A rename that failed
// while every call failed (a stick gone bad) may not have been put back: its data file under the
// new name, the next start finishes it there; the caller shows the old name meanwhile.
QString follow(Expected &expected, const Change &change, int answer, bool answered, bool persistent = false)
{
    const bool done = answered && answer == 1;
    const bool open = !answered || answer == 2 || (persistent && answer == 0 && change.kind == Change::Rename);
    // What one of two names had to hold no longer holds once either changes.
    const QStringList touched = change.kind == Change::Upload ? QStringList{QStringLiteral("REC")} : QStringList{change.from, change.to};
    for (const QString &key : expected.keys())
        if (key.contains('|') && std::any_of(touched.begin(), touched.end(), [&key](const QString &name) {
                return !name.isEmpty() && key.split('|').contains(name);
            }))
            expected.remove(key);
    switch (change.kind) {
    case Change::Upload:
        if (done)
            expected["REC"] = {change.version};
        else if (open)
            expected["REC"] << change.version;
        break;
    case Change::Remove:
        if (done)
            expected[change.from] = {QStringLiteral("none")};
        else if (open)
            expected[change.from] << QStringLiteral("none");
        break;
    case Change::Rename: {
        QSet<QString> moving = expected[change.from];
        moving.remove(QStringLiteral("none"));
        if (done && moving.isEmpty())
            return QStringLiteral("answered %1 renamed where it held no recording").arg(change.from);
        if (done) {
            expected[change.to] = moving;
            expected[change.from] = {QStringLiteral("none")};
        } else if (open) {
            // A recording surely there stays whole under one of the two names.
            if (!expected[change.from].contains(QStringLiteral("none")))
                expected[either(change.from, change.to)] = moving;
            expected[change.to] += moving;
            expected[change.from] << QStringLiteral("none");
        }
        break;
    }
    case Change::RepairFolder: break;
    }
    return QString();
}

// A pair's faults: the first change's at call n (one call, or every call from it), the second's at m.
struct Pair
{
    int first;
    int firstFault;
    int n;
    int second;
    int secondFault;
    int m;
    int error;
};

} // namespace

class TestFamilyPairs : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDeviceRoot> m_root;
    FamilyFolder m_family;
    quint32 m_seed = 95;

    // The folder as the first change starts from, what it lists, and the change.
    bool setUp(int first, Expected &expected, Change &change)
    {
        const QSet<QString> none{QStringLiteral("none")};
        const QSet<QString> old{QStringLiteral("old")};
        expected = {{QStringLiteral("REC"), old}, {QStringLiteral("NEU"), none}};
        switch (first) {
        case PlaceNew:
            expected["REC"] = none;
            change = {Change::Upload, QStringLiteral("new"), {}, {}};
            return m_family.reset();
        case PlaceOver:
        case PlaceSame:
            change = {Change::Upload, QLatin1String(first == PlaceOver ? "new" : "old"), {}, {}};
            break;
        case Delete: change = {Change::Remove, {}, QStringLiteral("REC"), {}}; break;
        case RenameFrom: change = {Change::Rename, {}, QStringLiteral("REC"), QStringLiteral("NEU")}; break;
        case RenameTo:
            expected = {{QStringLiteral("REC"), none}, {QStringLiteral("NEU"), old}};
            change = {Change::Rename, {}, QStringLiteral("NEU"), QStringLiteral("REC")};
            return m_family.reset({{QStringLiteral("NEU"), QStringLiteral("old")}});
        default:
            // Nothing was answered of the cut placing.
            expected["REC"] << QStringLiteral("new");
            change = {Change::RepairFolder, {}, {}, {}};
            return m_family.cutPlacingOver(first == RepairDecided ? CutPlacing::Decided : CutPlacing::TakingBack,
                                           m_family.versions.value(QStringLiteral("new")));
        }
        return m_family.reset({{QStringLiteral("REC"), QStringLiteral("old")}});
    }

    // The second change after the first (its upload sent again, or another change of the name).
    static Change secondChange(int second, const Change &first)
    {
        switch (second) {
        case Resend: return {Change::Upload, first.kind == Change::Upload ? first.version : QStringLiteral("new"), {}, {}};
        case UploadNewer: return {Change::Upload, QStringLiteral("newer"), {}, {}};
        case DeleteName: return {Change::Remove, {}, QStringLiteral("REC"), {}};
        case RenameAway: return {Change::Rename, {}, QStringLiteral("REC"), QStringLiteral("NEU")};
        case RenameBack: return {Change::Rename, {}, QStringLiteral("NEU"), QStringLiteral("REC")};
        default: return {Change::RepairFolder, {}, {}, {}};
        }
    }

    // Runs the change with a fault at call `at`: its answer, -1 for the repair. With before, it is
    // told of each call before it is made.
    int run(const Change &change, int at, int fault, int error, bool log = false, std::function<void(int)> before = {})
    {
        calls = Calls();
        calls.before = std::move(before);
        calls.at = fault == NoFault ? -1 : at;
        calls.error = error;
        calls.from = fault == FromCall;
        calls.onFile = fault == OnFile;
        calls.log = log;
        switch (change.kind) {
        case Change::Upload: return m_family.place(m_family.versions.value(change.version));
        case Change::Remove: return MeasurementSaveRecovery::deleteFamily(m_family.folder, change.from) ? 1 : 0;
        case Change::Rename: return MeasurementSaveRecovery::renameFamily(m_family.folder, change.from, change.to) ? 1 : 0;
        case Change::RepairFolder: m_family.cleanStart(); return -1;
        }
        return -1;
    }

    // What the folder shows at one point: each name's version, what it lists, what else is left.
    struct Look
    {
        QMap<QString, QString> version;
        QString listed;
        QStringList left;
    };
    Look look() const
    {
        Look now;
        for (const QString &name : {QStringLiteral("REC"), QStringLiteral("NEU")})
            now.version[name] = m_family.versionOf(name);
        now.listed = m_family.listed();
        now.left = m_family.leftOver(now.listed);
        return now;
    }

    // What the first change left: what may be listed, its answer (and an answer that cannot be
    // true), the call that failed, and the folder's files.
    struct After
    {
        Expected expected;
        Change change;
        int answer = 0;
        QString problem;
        QString failed;
        FamilyFolder::Snapshot files;
        QString state; // the files' fingerprint
        Look look;     // what the folder showed
    };

    // The folder as the first change starts from, set up once and restored for each of its calls.
    struct Start
    {
        Expected expected;
        Change change;
        FamilyFolder::Snapshot files;
    };
    bool setUp(int first, Start &start)
    {
        if (!setUp(first, start.expected, start.change))
            return false;
        start.files = m_family.snapshot();
        return true;
    }

    // The first change of the pair at its call n.
    bool runFirst(const Pair &pair, const Start &start, After &after)
    {
        if (!m_family.restore(start.files))
            return false;
        after.expected = start.expected;
        after.change = start.change;
        after.answer = run(after.change, pair.n, pair.firstFault, EIO);
        after.failed = calls.failed;
        after.problem = follow(after.expected, after.change, after.answer, pair.firstFault != FromCall);
        return true;
    }

    // What is wrong with the names' files against what may be listed: empty when nothing.
    static QString wrong(const Expected &expected, const QStringList &names, const Look &now)
    {
        QStringList problems;
        for (const QString &name : names) {
            const QString version = now.version.value(name);
            if (!expected.value(name).contains(version))
                problems << QStringLiteral("%1 %2 where %3").arg(name, version, shown(expected.value(name)));
        }
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const QStringList two = it.key().split('|');
            if (two.size() == 2 && names.contains(two[0]) && names.contains(two[1]) && !it.value().contains(now.version.value(two[0]))
                && !it.value().contains(now.version.value(two[1])))
                problems << QStringLiteral("%1 under neither %2 nor %3").arg(shown(it.value()), two[0], two[1]);
        }
        if (now.listed.contains(QLatin1String("stranger")))
            problems << QStringLiteral("the stranger's file changed");
        return problems.join(QStringLiteral(", "));
    }

    // A second change run on the folder the first left: its answer, the call that failed, its
    // calls, and the folder right after it and after each of two clean starts.
    struct Observed
    {
        int answer = 0;
        QString failed;
        QStringList seen;
        std::array<Look, 3> looks;
    };
    bool observe(const Pair &pair, const After &first, Observed &observed)
    {
        if (!m_family.restore(first.files))
            return false;
        observed.answer = run(secondChange(pair.second, first.change), pair.m, pair.secondFault, pair.error, pair.secondFault == NoFault);
        observed.failed = calls.failed;
        observed.seen = calls.logged;
        calls = Calls();
        observed.looks[0] = look();
        // The clean starts meet no fault: their calls go unwatched.
        util::FileCalls::setHook({});
        const auto watched = qScopeGuard([] { util::FileCalls::setHook(callHook); });
        m_family.cleanStart();
        observed.looks[1] = look();
        // With nothing but whole families left, a start has nothing to do.
        if (observed.looks[1].left.isEmpty())
            observed.looks[2] = observed.looks[1];
        else
            m_family.cleanStart();
        if (!observed.looks[1].left.isEmpty())
            observed.looks[2] = look();
        return true;
    }

    // Whether the pair held: empty, else what went wrong (the files left named).
    static QString judge(const Pair &pair, const After &first, const Observed &observed)
    {
        Expected expected = first.expected;
        QString problem = first.problem;
        const QStringList names{QStringLiteral("REC"), QStringLiteral("NEU")};
        const bool wholeBefore = wrong(expected, names, first.look).isEmpty();
        const Change second = secondChange(pair.second, first.change);
        if (problem.isEmpty())
            problem = follow(expected, second, observed.answer, true, pair.secondFault == FromCall || pair.secondFault == OnFile);

        const auto told = [&](int at, const QString &where, const QString &what) {
            return QStringLiteral("%1 (answered %2 / %3; failing: %4 / %5): %6; left [%7]")
                    .arg(where)
                    .arg(first.answer)
                    .arg(observed.answer)
                    .arg(first.failed.isEmpty() ? QStringLiteral("-") : first.failed,
                         observed.failed.isEmpty() ? QStringLiteral("-") : observed.failed, what,
                         observed.looks[size_t(at)].left.join(' '));
        };
        if (!problem.isEmpty())
            return told(0, QStringLiteral("the answer"), problem);
        // Right after the second change: what it answered done is listed, and every name is whole
        // where it was whole before it, unless a stick gone bad keeps it from anything.
        QStringList sameRun;
        if (observed.answer == 1)
            sameRun = second.kind == Change::Rename ? QStringList{second.from, second.to} : QStringList{QStringLiteral("REC")};
        if (wholeBefore && (pair.secondFault == NoFault || pair.secondFault == OneCall))
            sameRun = names;
        const QString meanwhile = wrong(expected, sameRun, observed.looks[0]);
        if (!meanwhile.isEmpty())
            return told(0, QStringLiteral("right after the second"), meanwhile);
        QString after = wrong(expected, names, observed.looks[1]);
        if (!after.isEmpty())
            return told(1, QStringLiteral("after a clean start"), after);
        after = wrong(expected, names, observed.looks[2]);
        if (after.isEmpty() && observed.looks[2].listed != observed.looks[1].listed)
            after = QStringLiteral("%1 after one clean start, %2 after two").arg(observed.looks[1].listed, observed.looks[2].listed);
        if (!after.isEmpty())
            return told(2, QStringLiteral("after two clean starts"), after);
        if (!observed.looks[2].left.isEmpty())
            return told(2, QStringLiteral("after two clean starts"), observed.looks[2].listed);
        return QString();
    }

    // Runs the pair's second change on the folder the first left and judges it.
    QString runPair(const Pair &pair, const After &first, QStringList *seen = nullptr)
    {
        Observed observed;
        if (!observe(pair, first, observed))
            return QStringLiteral("cannot be set up");
        if (seen)
            *seen = observed.seen;
        return judge(pair, first, observed);
    }

private slots:
    void initTestCase()
    {
        {
            const std::unique_ptr<TestDeviceRoot> recorder = settingsRoot();
            QVERIFY(recorder);
            m_family.versions = {{QStringLiteral("old"), recordAndTake(*recorder, "REC", std::vector<int16_t>(40, 3))},
                                 {QStringLiteral("new"), recordAndTake(*recorder, "REC", std::vector<int16_t>(70, 9))},
                                 {QStringLiteral("newer"), recordAndTake(*recorder, "REC", std::vector<int16_t>(55, -4))}};
        }
        const QList<FamilyBytes> versions = m_family.versions.values();
        for (int i = 0; i < versions.size(); ++i) {
            QCOMPARE(versions.at(i).size(), 4);
            for (int j = 0; j < i; ++j)
                QVERIFY(versions.at(i) != versions.at(j));
        }
        m_root.reset(new TestDeviceRoot(TestDeviceRoot::Medium::Memory));
        m_family.folder = m_root->path(kDir);
        QVERIFY(QDir().mkpath(m_family.folder));
        folderPaths = QStringList{m_family.folder, QFileInfo(m_family.folder).canonicalFilePath()};
        util::FileCalls::setHook(callHook);
        bool given = false;
        const quint32 seed = qEnvironmentVariable("QOVII_PAIRS_SEED").toUInt(&given);
        if (given)
            m_seed = seed;
    }
    void cleanupTestCase()
    {
        util::FileCalls::setHook({});
        util::FileCalls::setModeHook({});
    }

    void pairs_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<Mode>("mode");
        for (int first = 0; first < FirstCount; ++first)
            for (Mode mode : {Mode::Full, Mode::WithoutNoReplace, Mode::WithoutNoReplaceOrLinks, Mode::FuseFat})
                QTest::addRow("%s, %s", firstName(first), modeName(mode)) << first << mode;
    }
    // The first change with an error at each of its calls N, and cut at each. The folder it leaves
    // (with its answer) decides the rest of a pair: each such state once, with every second change
    // without a fault and with a drawn fault (one call, every call from it, every call on its
    // file) at a drawn call M, the first of its kind on its file. A second change without a fault
    // runs once on one folder; what it did is judged against each answer that left that folder.
    void pairs()
    {
        QFETCH(int, first);
        QFETCH(Mode, mode);
        setFolderMode(mode);
        const auto end = qScopeGuard([] { util::FileCalls::setModeHook({}); });
        const int draws = qEnvironmentVariableIsSet("QOVII_PAIRS_DRAWS") ? qEnvironmentVariableIntValue("QOVII_PAIRS_DRAWS") : 1;
        const bool everyM = qEnvironmentVariableIsSet("QOVII_PAIRS_EVERY_M");

        Start start;
        QVERIFY(setUp(first, start));
        run(start.change, -1, NoFault, 0);
        const int count = calls.count;
        QVERIFY(count > 5);

        // One pair told step by step: QOVII_PAIRS_ONE="N M second fault errno first-fault" (numbers
        // as in the test's enums) with the row named on the command line.
        const QStringList one = qEnvironmentVariable("QOVII_PAIRS_ONE").split(' ', Qt::SkipEmptyParts);
        if (one.size() == 6) {
            const Pair pair{first, one[5].toInt(), one[0].toInt(), one[2].toInt(), one[3].toInt(), one[1].toInt(), one[4].toInt()};
            After after;
            QVERIFY(runFirst(pair, start, after));
            after.files = m_family.snapshot();
            after.look = look();
            qInfo("after the first (answered %d, %s): %s; left %s", after.answer, qPrintable(after.failed), qPrintable(after.look.listed),
                  qPrintable(after.look.left.join(' ')));
            Observed observed;
            QVERIFY(observe(pair, after, observed));
            qInfo("after the second (answered %d, %s): %s; left %s", observed.answer, qPrintable(observed.failed),
                  qPrintable(observed.looks[0].listed), qPrintable(observed.looks[0].left.join(' ')));
            for (size_t k = 1; k < 3; ++k)
                qInfo("after a clean start: %s; left %s", qPrintable(observed.looks[k].listed), qPrintable(observed.looks[k].left.join(' ')));
            const QString problem = judge(pair, after, observed);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            return;
        }

        int cases = 0;
        int runs = 0;
        QStringList failures;
        QMap<QString, int> byKind;
        const auto check = [&](const Pair &p, const QString &problem) {
            ++cases;
            if (problem.isEmpty())
                return;
            ++byKind[QStringLiteral("%1, %2").arg(QLatin1String(secondName(p.second)), QLatin1String(faultName(p.secondFault)))];
            failures << QStringLiteral("N %1 (%2), then %3 with %4 at M %5 (%6): %7")
                                .arg(p.n)
                                .arg(QLatin1String(faultName(p.firstFault)), QLatin1String(secondName(p.second)),
                                     QLatin1String(faultName(p.secondFault)))
                                .arg(p.m)
                                .arg(QLatin1String(p.error == ENOSPC ? "ENOSPC" : "EIO"), problem);
        };
        // What a second change without a fault did on a folder, by the folder's files.
        QHash<QString, Observed> clean;
        QElapsedTimer firstTimer;
        qint64 firstNs = 0;
        QStringList stateCounts;
        for (int fault : {OneCall, FromCall}) {
            // Each first change, fault and file system draws on its own: a share runs the same
            // pairs as the whole test.
            QRandomGenerator random(m_seed ^ qHash(QStringLiteral("%1, %2, %3")
                                                           .arg(QLatin1String(firstName(first)), QLatin1String(faultName(fault)),
                                                                QLatin1String(modeName(mode)))
                                                           .toLatin1()));
            // The folders the first change leaves at its calls N, each once (with its first N).
            firstTimer.start();
            QSet<QString> states;
            QList<QPair<int, After>> afters;
            const auto note = [&](int n, After after) {
                after.state = m_family.fingerprint();
                const QString key = QString::number(after.answer) + ':' + after.state;
                if (states.contains(key))
                    return;
                states << key;
                after.files = m_family.snapshot();
                after.look = look();
                afters.append({n, after});
            };
            if (fault == FromCall) {
                // A cut at call n leaves the folder as the calls before it made it (none from n on
                // goes through): one run without a fault, the folder looked at before each call.
                QVERIFY(m_family.restore(start.files));
                run(start.change, -1, NoFault, 0, true, [&](int n) {
                    After after;
                    after.expected = start.expected;
                    after.change = start.change;
                    after.answer = -1;
                    after.problem = follow(after.expected, after.change, after.answer, false);
                    note(n, after);
                });
                for (auto &after : afters)
                    after.second.failed = calls.logged.value(after.first);
                QCOMPARE(calls.count, count);
            } else {
                for (int n = 0; n < count; ++n) {
                    After after;
                    QVERIFY(runFirst(Pair{first, fault, n, 0, NoFault, -1, EIO}, start, after));
                    note(n, after);
                }
            }
            firstNs += firstTimer.nsecsElapsed();
            stateCounts << QString::number(afters.size());
            for (const auto &state : afters) {
                const After &after = state.second;
                Pair pair{first, fault, state.first, 0, NoFault, -1, EIO};
                for (int second = 0; second < SecondCount; ++second) {
                    // A rename from NEU only where a recording may be there: the lists offer no other.
                    if (second == RenameBack && after.expected.value(QStringLiteral("NEU")) == QSet<QString>{QStringLiteral("none")})
                        continue;
                    pair.second = second;
                    const QString key = QString::number(second) + ':' + after.state;
                    if (!clean.contains(key)) {
                        QVERIFY(observe(pair, after, clean[key]));
                        ++runs;
                    }
                    const Observed &observed = clean[key];
                    check(pair, judge(pair, after, observed));
                    // The calls M: the first of each kind on each file.
                    QList<int> firsts;
                    QSet<QString> kinds;
                    for (int m = 0; m < observed.seen.size(); ++m)
                        if (!kinds.contains(observed.seen.at(m))) {
                            kinds << observed.seen.at(m);
                            firsts << m;
                        }
                    QList<Pair> faulty;
                    for (int k = 0; k < draws && !firsts.isEmpty(); ++k)
                        faulty << Pair{first, fault, pair.n, second, OneCall + int(random.bounded(3)),
                                       firsts.at(int(random.bounded(firsts.size()))), random.bounded(2) ? ENOSPC : EIO};
                    if (everyM) {
                        faulty.clear();
                        for (int m : firsts)
                            for (int secondFault : {OneCall, FromCall, OnFile})
                                faulty << Pair{first, fault, pair.n, second, secondFault, m, EIO};
                    }
                    for (const Pair &p : faulty) {
                        check(p, runPair(p, after));
                        ++runs;
                    }
                }
            }
        }
        qInfo("%d calls, %s states after an error or a cut at them, %d pairs, %d second changes run (seed %u); first changes %lld ms",
              count, qPrintable(stateCounts.join('+')), cases, runs, m_seed, firstNs / 1000000);
        QStringList kinds;
        for (auto it = byKind.cbegin(); it != byKind.cend(); ++it)
            kinds << QStringLiteral("%1: %2").arg(it.key()).arg(it.value());
        const bool all = qEnvironmentVariableIsSet("QOVII_PAIRS_ALL_FAILURES");
        for (const QString &failure : failures.mid(0, all ? failures.size() : 12))
            qInfo("%s", qPrintable(failure));
        QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 of %2 pairs failed (%3); first: %4")
                                                        .arg(failures.size())
                                                        .arg(cases)
                                                        .arg(kinds.join(QStringLiteral("; ")), failures.value(0))));
    }
};

QTEST_MAIN(TestFamilyPairs)
#include "tst_familypairs.moc"
