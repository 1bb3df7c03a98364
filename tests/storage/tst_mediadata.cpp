/*
 * Runs the media list of one storage against real files and checks that the disk, the list's
 * entries and the signals to the model agree. MediaDataFileManager reads a folder into MediaData
 * entries; the entries carry the selection marks, and rename and delete act on the marked ones.
 * MediaDataDataModel passes a list on as rows and roles. A list is empty until populateMediaData()
 * or createAndAddNewMediaData() is called, so the tests write their files first. Storage 0 is the
 * internal Media folder, storage 1 the one on the stick.
 */
#include "TestDeviceRoot.h"
#include "storage/ImageProviderKpxAbsolutePath.h"
#include "storage/MediaData.h"
#include "storage/MediaDataDataModel.h"
#include "storage/MediaDataFileManager.h"
#include "storage/StoredFileList.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using managers::MediaData;
using managers::MediaDataDataModel;
using managers::MediaDataFileManager;

// The media list of one storage: what is listed and how, selection, rename, deletion, and the
// model the screens read.
class TestMediaData : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void sizeText_data();
    void sizeText();
    void listsImagesByNameIgnoringCase();
    void missingFolderListsNothing();
    void rename_data();
    void rename();
    void renameThroughSelection();
    void deleteSelected();
    void deleteOfVanishedFileKeepsEntry();
    void selectAllInEmptyList();
    void modelFollowsListChanges();
    void imagePathReachesHolder();

private:
    QString media(const QString &name) const { return m_root->path("/mnt/mntuser/data/Media/" + name); }
    // The content is filler, as the list goes by name and size. A failed QVERIFY returns from this
    // helper alone: the calling test runs on, already marked as failed.
    void write(const QString &name, int bytes = 10)
    {
        QVERIFY(m_root->writeFile("/mnt/mntuser/data/Media/" + name, QByteArray(bytes, 'x')));
    }

    TestDeviceRoot *m_root = nullptr;
};

// Runs before every test and every data row, so each has a root of its own. The _data functions
// run while m_root is null and cannot use media() or write().
void TestMediaData::init()
{
    m_root = new TestDeviceRoot;
}

void TestMediaData::cleanup()
{
    delete m_root;
    m_root = nullptr;
}

// Units are decimal and values are cut, not rounded: 1999999999 bytes read 1.9 GB. Only GB shows a
// decimal, and anything below 1000 bytes is 0 KB. The space at the end is part of the text.
void TestMediaData::sizeText_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << qint64(0) << "0 KB ";
    QTest::newRow("999") << qint64(999) << "0 KB ";
    QTest::newRow("1500") << qint64(1500) << "1 KB ";
    QTest::newRow("999999") << qint64(999999) << "999 KB ";
    QTest::newRow("1000000") << qint64(1000000) << "1 MB ";
    QTest::newRow("12345678") << qint64(12345678) << "12 MB ";
    QTest::newRow("999999999") << qint64(999999999) << "999 MB ";
    QTest::newRow("1000000000") << qint64(1000000000) << "1.0 GB ";
    QTest::newRow("2 GB less one") << qint64(1999999999) << "1.9 GB ";
    // Held in 32 bits, 5432100000 would wrap to 1137132704 and read 1.1 GB.
    QTest::newRow("beyond 32 bits") << qint64(5432100000LL) << "5.4 GB ";
}

void TestMediaData::sizeText()
{
    QFETCH(qint64, bytes);
    QTEST(managers::storedfiles::sizeText(bytes), "text");
}

// Seven files and a folder are written and five entries expected. The last ending decides, in
// either letter case, so the text file and the .bak copy drop out.
void TestMediaData::listsImagesByNameIgnoringCase()
{
    write("b.png", 1500);
    write("Bild.PNG", 999);
    write("shot.a.png", 12345678);
    write("c.jpeg");
    write("a.JPG");
    write("notes.txt");
    write("d.png.bak");
    // A folder with an image's ending is still no image.
    QVERIFY(QDir().mkpath(media("folder.png")));

    MediaDataFileManager list(0);
    QSignalSpy count(&list, &MediaDataFileManager::numberOfMediaDataChanged);
    list.populateMediaData();
    QStringList names;
    for (const MediaData *entry : list.mediaData())
        names << entry->getMediaDataName() + "|" + entry->getMediaDataFileTypeQString() + "|"
                     + entry->getMediaDataSize();
    // Bild stands after b; ordered by character code it would come first, as capitals sort before
    // small letters. The name is split at the last dot, so shot.a.png is shot.a of type png, and
    // the type keeps the letter case of the file.
    QCOMPARE(names, QStringList({"a|JPG|0 KB ", "b|png|1 KB ", "Bild|PNG|0 KB ", "c|jpeg|0 KB ",
                                 "shot.a|png|12 MB "}));
    QCOMPARE(list.numberOfMediaData(), 5);
    QCOMPARE(list.numberOfMediaDataQString(), QStringLiteral("5"));
    // How often the count is signalled is left open: once for the whole fill and once per entry
    // both pass.
    QVERIFY(count.count() >= 1);

    const MediaData *shot = list.getMediaData(4);
    QCOMPARE(shot->getMediaDataPath(), media("shot.a.png"));
    QCOMPARE(shot->getMediaDataSizeBytes(), qulonglong(12345678));
    QCOMPARE(shot->getMediDataFileType(), 3);
    QCOMPARE(shot->getMediaDataDate(), QDate::currentDate().toString("dd.MM.yyyy"));
    // Sorting ignores letter case but the lookup does not, so bild finds nothing.
    // indexOfMediaFile() wants the name with its ending.
    QCOMPARE(list.indexOfMediaData("Bild"), 2);
    QCOMPARE(list.indexOfMediaData("bild"), -1);
    QCOMPARE(list.indexOfMediaFile("Bild.PNG"), 2);
    // 5 is the first index past the end: it gives a null pointer here and an empty path below.
    QCOMPARE(list.getMediaData(5), nullptr);
    QCOMPARE(list.mediaDataPathAtIndex(5), QString());
}

// Nothing creates the stick's folder here. The count was 0 and stays 0, so no change may be
// signalled.
void TestMediaData::missingFolderListsNothing()
{
    MediaDataFileManager list(1);
    QSignalSpy count(&list, &MediaDataFileManager::numberOfMediaDataChanged);
    list.populateMediaData();
    QCOMPARE(list.numberOfMediaData(), 0);
    QCOMPARE(count.count(), 0);
    // A storage number that has no folder gives this text instead of a path.
    QCOMPARE(MediaDataFileManager(7).folder(), QStringLiteral("InvalidValue"));
    QCOMPARE(MediaDataFileManager(1).folder(), m_root->path("/media/usb0p0/Media"));
}

// New names come without an ending and the file keeps its old one, so neu becomes neu.png. A
// refused row expects both files under their old names.
void TestMediaData::rename_data()
{
    QTest::addColumn<QString>("newName");
    QTest::addColumn<bool>("renamed");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("plain") << "neu" << true << QStringList({"neu.png", "taken.png"});
    QTest::newRow("onto another image") << "taken" << false << QStringList({"shot.a.png", "taken.png"});
    QTest::newRow("onto another image in other case") << "TAKEN" << false << QStringList({"shot.a.png", "taken.png"});
    // The only file this name meets is the entry's own, so a change of letter case alone goes
    // through.
    QTest::newRow("its own name in other case") << "Shot.A" << true << QStringList({"Shot.A.png", "taken.png"});
    QTest::newRow("empty") << "" << false << QStringList({"shot.a.png", "taken.png"});
    QTest::newRow("out of the folder") << "../escaped" << false << QStringList({"shot.a.png", "taken.png"});
    QTest::newRow("into a subfolder") << "sub/x" << false << QStringList({"shot.a.png", "taken.png"});
    QTest::newRow("dot dot") << ".." << false << QStringList({"shot.a.png", "taken.png"});
    // The rename fields' rule: a FAT stick holds no name with most of these, and the picture
    // moves there.
    for (const char *name : {"Mess:1", "a*b", "a?b", "a<b", "a>b", "a|b", "a\"b", "a&b"})
        QTest::newRow(name) << QString::fromLatin1(name) << false << QStringList({"shot.a.png", "taken.png"});
}

void TestMediaData::rename()
{
    QFETCH(QString, newName);
    QFETCH(bool, renamed);
    write("shot.a.png", 1500);
    write("taken.png", 7);
    // With the subfolder in place, sub/x is refused because of the name and not for want of a
    // folder.
    QVERIFY(QDir().mkpath(media("sub")));
    // The working directory belongs to the whole process, so a rename must leave it as it was.
    const QString before = QDir::currentPath();

    MediaData entry(media("shot.a.png"));
    QCOMPARE(entry.renameMediaData(newName), renamed);
    QFETCH(QStringList, files);
    QCOMPARE(QDir(media("")).entryList(QDir::Files, QDir::Name), files);
    // Name and path follow the file: both change on success, and both stay on refusal.
    QCOMPARE(entry.getMediaDataName(), renamed ? newName : QStringLiteral("shot.a"));
    QCOMPARE(entry.getMediaDataPath(), media(renamed ? newName + ".png" : QStringLiteral("shot.a.png")));
    QCOMPARE(entry.getMediaDataSize(), QStringLiteral("1 KB "));
    // The seven bytes show that the other image was not written over.
    QCOMPARE(m_root->readFile("/mnt/mntuser/data/Media/taken.png"), QByteArray(7, 'x'));
    QVERIFY(!QFileInfo::exists(m_root->path("/mnt/mntuser/data/escaped.png")));
    QCOMPARE(QDir::currentPath(), before);
}

// Plays the rename field: enabling copies the marked entry's name into it, and setting a new name
// there renames that entry on disk.
void TestMediaData::renameThroughSelection()
{
    write("a.png");
    write("b.png");
    write("c.png");
    MediaDataFileManager list(0);
    list.populateMediaData();
    QSignalSpy changed(&list, &MediaDataFileManager::postDataChanged);
    QSignalSpy nameChanged(&list, &MediaDataFileManager::mediaFileManagerSelectedFileNameChanged);

    // Nothing selected: nothing to rename.
    list.setMediaFileManagerRenameEnable(true);
    QCOMPARE(nameChanged.count(), 0);
    list.setMediaFileManagerSelectedFileName("x");
    QCOMPARE(changed.count(), 0);
    QVERIFY(QFileInfo::exists(media("a.png")));

    list.getMediaData(1)->setMediaDataSelected(true);
    list.setMediaFileManagerRenameEnable(true);
    QCOMPARE(list.mediaFileManagerSelectedFileName(), QStringLiteral("b"));
    QCOMPARE(nameChanged.count(), 1);
    list.setMediaFileManagerSelectedFileName("neu");
    QCOMPARE(changed.count(), 1);
    // The signal's argument is the row to refresh.
    QCOMPARE(changed.at(0).at(0).toInt(), 1);
    // The entry keeps index 1 although neu now stands before c: a rename does not sort the list
    // again.
    QCOMPARE(list.getMediaData(1)->getMediaDataName(), QStringLiteral("neu"));
    QVERIFY(QFileInfo::exists(media("neu.png")));
    // The field keeps the name taken when rename was enabled.
    QCOMPARE(list.mediaFileManagerSelectedFileName(), QStringLiteral("b"));

    // Renaming onto an existing name fails; both files stay, the rows still refresh.
    list.setMediaFileManagerSelectedFileName("c");
    // The entry is still marked, so each further name acts on it without enabling rename again.
    QCOMPARE(changed.count(), 2);
    QVERIFY(QFileInfo::exists(media("neu.png")));
    QVERIFY(QFileInfo::exists(media("c.png")));
    QCOMPARE(list.getMediaData(1)->getMediaDataName(), QStringLiteral("neu"));
    QCOMPARE(list.renameRefusal(), QStringLiteral("taken"));
    // Also in other letter case (one name on the stick), with the same reason; a name the
    // stick cannot hold is no name at all.
    list.setMediaFileManagerSelectedFileName("C");
    QCOMPARE(list.renameRefusal(), QStringLiteral("taken"));
    list.setMediaFileManagerSelectedFileName("Mess:1");
    QCOMPARE(list.renameRefusal(), QStringLiteral("failed"));
    // After three refusals the folder is as the one successful rename left it.
    QCOMPARE(QDir(media("")).entryList(QDir::Files, QDir::Name), QStringList({"a.png", "c.png", "neu.png"}));
}

// Marks entries 0 and 2, with unmarked ones between and after them. Once a.png has left the list,
// index 2 is d.png and no longer c.png, so a deletion that went by the old indexes would hit the
// wrong file.
void TestMediaData::deleteSelected()
{
    for (const char *name : {"a.png", "b.png", "c.png", "d.png"})
        write(name);
    MediaDataFileManager list(0);
    list.populateMediaData();
    MediaDataDataModel model;
    model.setList(&list);
    // The tester listens to the model's signals and fails the test when they and the rows
    // disagree.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    QVERIFY(model.setData(model.index(0), true, MediaDataDataModel::MediaDataSelectedRole));
    QVERIFY(model.setData(model.index(2), true, MediaDataDataModel::MediaDataSelectedRole));
    QCOMPARE(list.numberOfMediaDataSelected(), 2);
    QCOMPARE(list.allMediaDataSelected(), false);

    // A QPointer turns null when its object is destroyed, so the check below notices an entry
    // destroyed during the deletion.
    QPointer<MediaData> removed = list.getMediaData(0);
    list.handleDeleteMediaData();
    QCOMPARE(QDir(media("")).entryList(QDir::Files, QDir::Name), QStringList({"b.png", "d.png"}));
    QCOMPARE(list.numberOfMediaData(), 2);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.data(model.index(1), MediaDataDataModel::MediaDataNameRole).toString(), QStringLiteral("d"));
    // Nothing selected is left: deleting and renaming are no longer offered.
    QCOMPARE(list.numberOfMediaDataSelected(), 0);
    // A screen may still hold the entry it showed.
    QVERIFY(removed);

    // The PC's way: one entry by index.
    QVERIFY(list.deleteMediaDataAtIndex(0));
    QVERIFY(!list.deleteMediaDataAtIndex(5));
    QCOMPARE(QDir(media("")).entryList(QDir::Files), QStringList({"d.png"}));
    QCOMPARE(model.rowCount(), 1);
}

// The file is already gone, so removing it fails. The entry then stays in the list, whether it was
// to be deleted by its mark or by its index.
void TestMediaData::deleteOfVanishedFileKeepsEntry()
{
    write("a.png");
    MediaDataFileManager list(0);
    list.populateMediaData();
    QVERIFY(QFile::remove(media("a.png")));
    list.getMediaData(0)->setMediaDataSelected(true);
    list.handleDeleteMediaData();
    QCOMPARE(list.numberOfMediaData(), 1);
    QVERIFY(!list.deleteMediaDataAtIndex(0));
    QCOMPARE(list.numberOfMediaData(), 1);
}

// Select all is a state of its own beside the marks: on an empty list it reads true while no entry
// is counted as selected.
void TestMediaData::selectAllInEmptyList()
{
    MediaDataFileManager list(0);
    list.setSelectAllMediaData(true);
    QCOMPARE(list.allMediaDataSelected(), true);
    QCOMPARE(list.numberOfMediaDataSelected(), 0);

    write("a.png");
    write("b.png");
    list.populateMediaData();
    // The same value was set before the list was filled; this call must still mark the two entries
    // added since.
    list.setSelectAllMediaData(true);
    QCOMPARE(list.numberOfMediaDataSelected(), 2);
    QVERIFY(list.getMediaData(1)->getMediaDataSelected());
    list.setSelectAllMediaData(false);
    QCOMPARE(list.numberOfMediaDataSelected(), 0);
    QCOMPARE(list.allMediaDataSelected(), false);
}

void TestMediaData::modelFollowsListChanges()
{
    write("a.png");
    write("b.jpg");
    MediaDataFileManager list(0);
    MediaDataDataModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Without a list the model has no rows, so index(0) is invalid: reading gives an invalid value
    // and writing is refused.
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.data(model.index(0), 0).isValid());
    QVERIFY(!model.setData(model.index(0), true, MediaDataDataModel::MediaDataSelectedRole));
    model.setList(&list);

    const QHash<int, QByteArray> roles = model.roleNames();
    // The tests below use these numbers directly. Role 0 is also Qt::DisplayRole, so a plain view
    // would show the name.
    QCOMPARE(roles.size(), 5);
    QCOMPARE(roles.value(0), QByteArray("mediaDataName"));
    QCOMPARE(roles.value(1), QByteArray("mediaDataFileTypeQString"));
    QCOMPARE(roles.value(2), QByteArray("mediaDataDate"));
    QCOMPARE(roles.value(3), QByteArray("mediaDataSize"));
    QCOMPARE(roles.value(4), QByteArray("mediaDataSelected"));

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    list.populateMediaData();
    // One insertion per entry, not one for the whole fill. Argument 1 of rowsInserted is the first
    // new row, so the second signal has to name row 1.
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(inserted.at(1).at(1).toInt(), 1);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.data(model.index(1), 1).toString(), QStringLiteral("jpg"));
    QCOMPARE(model.data(model.index(0), 3).toString(), QStringLiteral("0 KB "));
    QCOMPARE(model.data(model.index(0), 4).toBool(), false);
    QVERIFY(!model.data(model.index(0), Qt::UserRole).isValid());
    // Editable is the only flag: neither enabled nor selectable is set.
    QCOMPARE(model.flags(model.index(0)), Qt::ItemIsEditable);

    // Clearing is a reset: a view never reads rows past the new count.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    list.clearList();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 0);

    list.createAndAddNewMediaData(media("a.png"));
    QCOMPARE(model.rowCount(), 1);
    // Two insertions from the fill and one from now; the reset added none.
    QCOMPARE(inserted.count(), 3);

    QSignalSpy dataChanged(&model, &QAbstractItemModel::dataChanged);
    list.renameMediaDataAtIndex(0, "z");
    QCOMPARE(dataChanged.count(), 1);
    QCOMPARE(model.data(model.index(0), 0).toString(), QStringLiteral("z"));

    // A second list replaces the first one completely.
    MediaDataFileManager other(1);
    // The switch must also cut the model off from the first list: the entry added there afterwards
    // leaves the row count at 0.
    model.setList(&other);
    QCOMPARE(model.rowCount(), 0);
    list.createAndAddNewMediaData(media("b.jpg"));
    QCOMPARE(model.rowCount(), 0);
}

// Choosing an entry by index puts its path into the shared holder, which derives the image name
// from it and emits two signals, each once per choice.
void TestMediaData::imagePathReachesHolder()
{
    write("a.png");
    write("b.png");
    MediaDataFileManager list(0);
    list.populateMediaData();
    auto *holder = ImageProviderKpxAbsolutePath::getInstance();
    QSignalSpy provider(holder, &ImageProviderKpxAbsolutePath::imageProvider);
    QSignalSpy load(holder, &ImageProviderKpxAbsolutePath::loadImageFromKpx);
    list.setPathForImageLoaderAtIndex(1);
    QCOMPARE(holder->getAbsolutePath(), media("b.png"));
    QCOMPARE(holder->getImageName(), QStringLiteral("b.png"));
    QCOMPARE(provider.count(), 1);
    QCOMPARE(load.count(), 1);
    // With two entries index 2 is out of range, and the holder keeps the path it had.
    list.setPathForImageLoaderAtIndex(2);
    QCOMPARE(holder->getAbsolutePath(), media("b.png"));
}

// A core application is enough here, since nothing is painted.
QTEST_GUILESS_MAIN(TestMediaData)
#include "tst_mediadata.moc"
