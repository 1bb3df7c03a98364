#include "CrashStates.h"
#include "Util/Common/FileUtils.h"
#include "TestDeviceRoot.h"
#include "measurement/Measurement.h"
#include "measurement/MeasurementFileManager.h"
#include "storage/MediaData.h"
#include "storage/MediaDataFileManager.h"
#include "storage/StoredFileList.h"
#include "templates/TemplateFileManager.h"
#include "templates/Template.h"

#include <QScopeGuard>
#include <QThread>
#include <QtTest>
#include <atomic>

#include <fcntl.h>
#include <unistd.h>

using managers::Measurement;
using managers::MeasurementFileManager;
using managers::Template;

// Stored measurements and templates: renaming keeps a family together and inside its folder,
// and the PC link may read a list while the GUI thread changes it.
class TestStoredFiles : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void renameMeasurement_data();
    void renameMeasurement();
    void renameTemplate_data();
    void renameTemplate();
    void listReadFromAnotherThread();
    void renameOnlyWhatRenameModePicked_data();
    void renameOnlyWhatRenameModePicked();
    void caseOnlyRenameOnTheStickIsRefused_data();
    void caseOnlyRenameOnTheStickIsRefused();
    void stickListLeavesLinksOut_data();
    void stickListLeavesLinksOut();
    void namesThatCannotBeSpeltAgainAreNotListed();

private:
    QStringList files(const QString &folder) const
    {
        return QDir(m_root->path(folder)).entryList(QDir::Files, QDir::Name);
    }
    TestDeviceRoot *m_root = nullptr;
};

void TestStoredFiles::init()
{
    m_root = new TestDeviceRoot;
}

void TestStoredFiles::cleanup()
{
    delete m_root;
    m_root = nullptr;
}

void TestStoredFiles::renameMeasurement_data()
{
    QTest::addColumn<QString>("newName");
    QTest::addColumn<bool>("renamed");
    QTest::addColumn<QStringList>("after");
    const QStringList family = {"A.dwco", "A.dwco.index", "A.dwco.preview", "A.dwco.preview.index"};
    const QStringList others = {"A.v2.dwco", "B.dwco.index"};
    QTest::newRow("plain") << "C" << true
        << QStringList({"A.v2.dwco", "B.dwco.index", "C.dwco", "C.dwco.index", "C.dwco.preview", "C.dwco.preview.index"});
    QTest::newRow("a file of the new name exists") << "B" << false << family + others;
    // One name on a FAT stick, where the files go with the next plug.
    QTest::newRow("a file of the new name in other case") << "b" << false << family + others;
    QTest::newRow("its own name in other case") << "a" << true
        << QStringList({"A.v2.dwco", "B.dwco.index", "a.dwco", "a.dwco.index", "a.dwco.preview", "a.dwco.preview.index"});
    QTest::newRow("a name a FAT stick cannot hold") << "Mess:1" << false << family + others;
    QTest::newRow("out of the folder") << "../C" << false << family + others;
    QTest::newRow("empty") << "" << false << family + others;
}

void TestStoredFiles::renameMeasurement()
{
    QFETCH(QString, newName);
    QFETCH(bool, renamed);
    QFETCH(QStringList, after);
    const QString folder = "/mnt/mntuser/data/Measurements/";
    for (const QString &suffix : Measurement::familySuffixes())
        QVERIFY(m_root->writeFile(folder + "A." + suffix, suffix.toUtf8()));
    QVERIFY(m_root->writeFile(folder + "A.v2.dwco", "other"));
    QVERIFY(m_root->writeFile(folder + "B.dwco.index", "other"));

    Measurement entry(m_root->path(folder + "A.dwco"));
    QCOMPARE(entry.renameMeasurement(newName), renamed);
    after.sort();
    QCOMPARE(files(folder), after);
    QCOMPARE(entry.getMeasurementName(), renamed ? newName : QStringLiteral("A"));
    QCOMPARE(entry.getMeasurementFullName(), (renamed ? newName : QStringLiteral("A")) + ".dwco");
    QCOMPARE(entry.getMeasurementPath(), m_root->path(folder + (renamed ? newName : QStringLiteral("A")) + ".dwco"));
    if (renamed)
        QCOMPARE(m_root->readFile(folder + newName + ".dwco.preview"), QByteArray("dwco.preview"));
}

void TestStoredFiles::renameTemplate_data()
{
    QTest::addColumn<QString>("newName");
    QTest::addColumn<bool>("renamed");
    QTest::newRow("plain") << "neu" << true;
    QTest::newRow("taken") << "other" << false;
    QTest::newRow("taken in other case") << "OTHER" << false;
    QTest::newRow("a name a FAT stick cannot hold") << "a?b" << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("control character") << QString("a\nb") << false;
}

void TestStoredFiles::renameTemplate()
{
    QFETCH(QString, newName);
    QFETCH(bool, renamed);
    const QString folder = "/mnt/mntuser/data/Templates/";
    QVERIFY(m_root->writeFile(folder + "t.dwct", "t"));
    QVERIFY(m_root->writeFile(folder + "other.dwct", "o"));
    Template entry(m_root->path(folder + "t.dwct"));
    // Cut at every file call, the template is under one of its names, and under the new one once
    // the rename said so.
    CrashStates cuts({m_root->path(folder).toStdString()});
    bool answer = !renamed;
    cuts.record([&] {
        answer = entry.renameTemplate(newName);
        cuts.answered();
    });
    QCOMPARE(answer, renamed);
    QCOMPARE(entry.getTemplateFullName(), (renamed ? newName : QStringLiteral("t")) + ".dwct");
    const QMap<QString, QByteArray> done{{"other.dwct", "o"}, {(renamed ? newName : QStringLiteral("t")) + ".dwct", "t"}};
    const QMap<QString, QByteArray> before{{"other.dwct", "o"}, {"t.dwct", "t"}};
    const QStringList failures = cuts.judge([&](int answers) {
        QMap<QString, QByteArray> there;
        for (const QString &name : files(folder))
            there.insert(name, m_root->readFile(folder + name));
        return there == done || (answers == 0 && there == before) ? QString() : QStringList(there.keys()).join(' ');
    });
    QVERIFY2(failures.isEmpty(), qPrintable(CrashStates::told(failures, cuts.trials())));
    // The state at the end again.
    QVERIFY(util::FileCalls::realiseCrash(cuts.points() - 1, util::FileCalls::crashVariants(cuts.points() - 1, false, 1) - 1, false, 1));
    QCOMPARE(files(folder).size(), 2);
    QCOMPARE(m_root->readFile(folder + "other.dwct"), QByteArray("o"));
    QVERIFY(entry.handleDeleteTemplate());
    QVERIFY(!entry.handleDeleteTemplate());
    QCOMPARE(files(folder), QStringList({"other.dwct"}));
}

void TestStoredFiles::listReadFromAnotherThread()
{
    const QString folder = "/mnt/mntuser/data/Measurements/";
    for (int i = 0; i < 20; ++i)
        QVERIFY(m_root->writeFile(folder + QString("M%1.dwco").arg(i), "m"));
    MeasurementFileManager list(0);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<bool> badCount{false};
    // The PC link's way: counts and list copies, and the entries' texts.
    QThread *reader = QThread::create([&] {
        while (!stop) {
            const int count = list.numberOfMeasurements();
            for (const Measurement *entry : list.measurements())
                (void)entry->getMeasurementName().size();
            if (count < 0 || count > 20)
                badCount = true;
            ++reads;
        }
    });
    reader->start();
    for (int round = 0; round < 50; ++round) {
        list.populateMeasurements();
        if (Measurement *entry = list.getMeasurement(3))
            entry->renameMeasurement(round % 2 ? "M3" : "X3");
        list.clearList();
    }
    QTRY_VERIFY(reads > 0);
    stop = true;
    reader->wait();
    delete reader;
    QVERIFY(!badCount);
}

void TestStoredFiles::renameOnlyWhatRenameModePicked_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("measurements") << "/mnt/mntuser/data/Measurements/" << "dwco";
    QTest::newRow("screenshots") << "/mnt/mntuser/data/Media/" << "png";
}

// The measurement and screenshot lists share the rename mode of the template lists: a name
// written before the mode picked an entry renames nothing, and the picked entry is renamed
// even when rows moved meanwhile.
void TestStoredFiles::renameOnlyWhatRenameModePicked()
{
    QFETCH(QString, folder);
    QFETCH(QString, suffix);
    for (const char *name : {"A", "B", "C"})
        QVERIFY(m_root->writeFile(folder + name + "." + suffix, "x"));
    const QStringList before = files(folder);
    MeasurementFileManager measurements(0);
    managers::MediaDataFileManager media(0);
    const bool isMedia = suffix == QLatin1String("png");
    auto write = [&](const QString &name) {
        isMedia ? media.setMediaFileManagerSelectedFileName(name)
                : measurements.setMeasurementFileManagerSelectedFileName(name);
    };
    auto setMode = [&](bool on) {
        isMedia ? media.setMediaFileManagerRenameEnable(on) : measurements.setMeasurementFileManagerRenameEnable(on);
    };
    isMedia ? media.populateMediaData() : measurements.populateMeasurements();

    write("X");
    setMode(true); // nothing selected: nothing picked
    write("X");
    QCOMPARE(files(folder), before);

    isMedia ? media.getMediaData(1)->setMediaDataSelected(true)
            : measurements.getMeasurement(1)->setMeasurementSelected(true);
    setMode(true);
    isMedia ? void(media.removeMediaDataAtIndex(0)) : void(measurements.removeMeasurementAtIndex(0));
    write("Y");
    QCOMPARE(files(folder), QStringList({"A." + suffix, "C." + suffix, "Y." + suffix}));
}

void TestStoredFiles::caseOnlyRenameOnTheStickIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("measurement") << "Measurements";
    QTest::newRow("template") << "Templates";
    QTest::newRow("picture") << "Media";
}

// The stick holds one file for names differing only in letter case, and keeps the old spelling
// on a direct rename: a rename to the entry's own name in other case is refused there with its
// reason, and the files stay as they were.
void TestStoredFiles::caseOnlyRenameOnTheStickIsRefused()
{
    QFETCH(QString, kind);
    const QString folder = "/media/usb0p0/" + kind + "/";
    QString refusal;
    QString name;
    if (kind == "Measurements") {
        for (const QString &suffix : Measurement::familySuffixes())
            QVERIFY(m_root->writeFile(folder + "Abc." + suffix, suffix.toUtf8()));
        MeasurementFileManager list(1);
        list.populateMeasurements();
        QCOMPARE(list.numberOfMeasurements(), 1);
        list.getMeasurement(0)->setMeasurementSelected(true);
        list.setMeasurementFileManagerRenameEnable(true);
        list.setMeasurementFileManagerSelectedFileName("ABC");
        refusal = list.renameRefusal();
        name = list.getMeasurement(0)->getMeasurementName();
    } else if (kind == "Templates") {
        QVERIFY(m_root->writeFile(folder + "Abc.dwct", "t"));
        managers::TemplateFileManager list(1);
        list.populateTemplates();
        QCOMPARE(list.numberOfTemplates(), 1);
        list.getTemplate(0)->setTemplateSelected(true);
        list.setTemplateFileManagerRenameEnable(true);
        list.setTemplateFileManagerSelectedFileName("ABC");
        refusal = list.renameRefusal();
        name = list.getTemplate(0)->getTemplateName();
    } else {
        QVERIFY(m_root->writeFile(folder + "Abc.png", "p"));
        managers::MediaDataFileManager list(1);
        list.populateMediaData();
        QCOMPARE(list.numberOfMediaData(), 1);
        list.getMediaData(0)->setMediaDataSelected(true);
        list.setMediaFileManagerRenameEnable(true);
        list.setMediaFileManagerSelectedFileName("ABC");
        refusal = list.renameRefusal();
        name = list.getMediaData(0)->getMediaDataName();
    }
    QCOMPARE(refusal, QStringLiteral("taken"));
    QCOMPARE(name, QStringLiteral("Abc"));
    for (const QString &file : files(folder))
        QVERIFY2(file.startsWith("Abc."), qPrintable(file));
}

// A stick may hold a name whose bytes are not UTF-8: its text stands for another name (U+FFFD
// in place of the bytes), which may be a file of its own. Only names that lead back to their
// own file are listed.
void TestStoredFiles::namesThatCannotBeSpeltAgainAreNotListed()
{
    const QString stick = "/media/usb0p0/Measurements";
    QVERIFY(QDir().mkpath(m_root->path(stick)));
    const QByteArray folder = QFile::encodeName(m_root->path(stick)) + '/';
    const QByteArray raw = folder + "A\xff.dwco";
    const QByteArray spelt = folder + "A\xef\xbf\xbd.dwco"; // "A\uFFFD.dwco"
    // The root's removal goes by names as text and cannot reach the raw one: the test removes
    // the files it made itself, also when a check fails.
    QList<QByteArray> made;
    const auto removeMade = qScopeGuard([&made] {
        for (const QByteArray &path : made)
            ::unlink(path.constData());
    });
    for (const QByteArray &path : {raw, spelt}) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        made << path;
        QCOMPARE(::write(fd, path.constData(), size_t(path.size())), ssize_t(path.size()));
        ::close(fd);
    }
    const std::optional<QStringList> listed =
        managers::storedfiles::lookAtFolder(m_root->path(stick), {"*.dwco"});
    QVERIFY(listed);
    QCOMPARE(listed->size(), 1);
    // The one listed reaches its own file.
    QFile file(listed->first());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), spelt);
}

QTEST_GUILESS_MAIN(TestStoredFiles)
void TestStoredFiles::stickListLeavesLinksOut_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("folderLink"); // the stick's folder is a link into internal storage, else its files
    for (const char *kind : {"Measurements", "Templates", "Media"}) {
        QTest::addRow("%s folder a link", kind) << QString::fromLatin1(kind) << true;
        QTest::addRow("%s files links", kind) << QString::fromLatin1(kind) << false;
    }
}

// A link on the stick may lead anywhere, into internal storage too: what it reaches is never
// listed as the stick's (where the user could open, rename or delete it), a plain file beside it
// is.
void TestStoredFiles::stickListLeavesLinksOut()
{
    QFETCH(QString, kind);
    QFETCH(bool, folderLink);
    const QString internal = "/mnt/mntuser/data/" + kind + "/";
    const QString stick = "/media/usb0p0/" + kind + "/";
    const QStringList suffixes = kind == "Measurements" ? Measurement::familySuffixes()
                                 : kind == "Templates"  ? QStringList{"dwct"}
                                                        : QStringList{"png"};
    for (const QString &suffix : suffixes) {
        QVERIFY(m_root->writeFile(internal + "In." + suffix, "internal"));
        QVERIFY(m_root->writeFile(stick + "Own." + suffix, "the stick's"));
    }
    if (folderLink) {
        QVERIFY(QDir(m_root->path(stick)).removeRecursively());
        QVERIFY(QFile::link(m_root->path(internal), m_root->path(stick.chopped(1))));
    } else {
        for (const QString &suffix : suffixes)
            QVERIFY(QFile::link(m_root->path(internal + "In." + suffix), m_root->path(stick + "Link." + suffix)));
    }
    QStringList listed;
    if (kind == "Measurements") {
        MeasurementFileManager list(1);
        list.populateMeasurements();
        for (int i = 0; i < list.numberOfMeasurements(); ++i)
            listed << list.getMeasurement(i)->getMeasurementName();
    } else if (kind == "Templates") {
        managers::TemplateFileManager list(1);
        list.populateTemplates();
        for (int i = 0; i < list.numberOfTemplates(); ++i)
            listed << list.getTemplate(i)->getTemplateName();
    } else {
        managers::MediaDataFileManager list(1);
        list.populateMediaData();
        for (int i = 0; i < list.numberOfMediaData(); ++i)
            listed << list.getMediaData(i)->getMediaDataName();
    }
    QCOMPARE(listed, folderLink ? QStringList() : QStringList{"Own"});
}

#include "tst_storedfiles.moc"
