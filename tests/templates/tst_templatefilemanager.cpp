/*
 * Runs a template list against files in a temporary device root and compares the list's names, the
 * folder's files and the model's rows and signals. A test writes its files first and then calls
 * populateTemplates(), since a listing takes in what the folder holds at that moment. Bound models
 * follow the list through its signals, so they are attached before the change they are to see. The
 * opener and the storage manager from getInstance() outlive a test function, so the tests that use
 * them put back a null selection or an empty list at their end.
 */
#include "TestDeviceRoot.h"
#include "Util/Common/FileCalls.h"
#include "app/QtApplicationManager.h"
#include "pclink/LumitabFileManager.h"
#include "storage/InternalStorageFileManger.h"
#include "templates/HandleOpenTemplate.h"
#include "templates/HandleSaveTemplate.h"
#include "templates/TemplateChannelPreviewDataModel.h"
#include "templates/TemplateDataModel.h"
#include "templates/TemplateFileManager.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <climits>
#include <fcntl.h>
#include <unistd.h>

using managers::HandleOpenTemplate;
using managers::HandleSaveTemplate;
using managers::InternalStorageFileManger;
using managers::Template;
using managers::TemplateChannelPreviewDataModel;
using managers::TemplateDataModel;
using managers::TemplateFileManager;

namespace {
// A path on the device, which TestDeviceRoot maps into its own folder. File names are appended
// directly, so the trailing slash is needed.
const QString kFolder = QStringLiteral("/mnt/mntuser/data/Templates/");

// Keeps the list's own order, so a comparison checks the order of the entries as well as their
// presence. The names come without the extension.
QStringList names(const TemplateFileManager &files)
{
    QStringList list;
    for (const Template *t : files.templates())
        list << t->getTemplateName();
    return list;
}

// The smallest content the tests need: a template with nothing but its method. The list reads 0 as
// start/stop, 1 as data logger and 7 as an unknown method.
QByteArray templateFile(int method)
{
    return HandleSaveTemplate::encodeTemplate(QJsonObject{{"measurementMethod", method}});
}
} // namespace

// The template list of one storage, its list model and the preview model: listing, selection,
// deletion, rename mode, positions outside the list, and the requests that reach the list
// through the storage manager from the PC link.
class TestTemplateFileManager : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void listsTemplateFilesInNameOrder();
    void listingAddsToTheList();
    void missingOrUnknownFolderListsNothing();
    void selectionCount();
    void deleteSelected();
    void renameMode();
    void renameOntoATakenNameChangesNothing();
    void renameToANameTheFileSystemMayNotTake_data();
    void renameToANameTheFileSystemMayNotTake();
    void positionsOutsideTheList_data();
    void positionsOutsideTheList();
    void openingHandsTheEntryToTheOpener();
    void pcLinkDeletesByName_data();
    void pcLinkDeletesByName();
    void pcLinkRequestsFromAnotherThreadRunOnTheGuiThread();
    void previewModel();

private:
    // A failed QVERIFY leaves only this helper: the test is marked as failed, but the calling
    // function goes on.
    void write(const QString &name, int method = 0)
    {
        QVERIFY(m_root->writeFile(kFolder + name, templateFile(method)));
    }
    // Hidden files are included, so a leftover under a dotted name would show up in a comparison.
    // QDir::Name sorts by case, capitals before small letters, which the expected lists have to
    // follow.
    QStringList onDisk() const
    {
        return QDir(m_root->path(kFolder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // Valid from init() to cleanup(). Host paths made with path() lose their files when the root
    // goes.
    TestDeviceRoot *m_root = nullptr;
};

// Qt Test calls this before each test function and each data row, so no row sees files that
// another one wrote or deleted.
void TestTemplateFileManager::init()
{
    m_root = new TestDeviceRoot;
}

// Runs after a failed check too, so the root is released even when a test function returns early.
void TestTemplateFileManager::cleanup()
{
    delete m_root;
    m_root = nullptr;
}

void TestTemplateFileManager::listsTemplateFilesInNameOrder()
{
    // The names tell the sorting rules apart. Ignoring case gives A, b, broken, C, while sorting
    // by case would put C before b. The capital extension of C.DWCT still counts as a template,
    // the hidden .x.dwct does not.
    write("b.dwct", 1);
    write("A.dwct");
    write("C.DWCT");
    write(".x.dwct");
    QVERIFY(m_root->writeFile(kFolder + "notes.txt", "n"));
    QVERIFY(m_root->writeFile(kFolder + "broken.dwct", "no template"));
    TemplateFileManager files(0);
    TemplateDataModel model;
    // Bound while the list is still empty, so that the model has to report each of the four
    // entries as an insertion of its own.
    model.setList(&files);
    QSignalSpy counted(&files, &TemplateFileManager::numberOfTemplatesChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    files.populateTemplates();
    QCOMPARE(names(files), QStringList({"A", "b", "broken", "C"}));
    QCOMPARE(files.numberOfTemplates(), 4);
    QCOMPARE(inserted.count(), 4);
    // Only the lower bound is checked: how often the count is announced during one listing is left
    // open.
    QVERIFY(counted.count() >= 1);
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.data(model.index(0), TemplateDataModel::TemplateNameRole).toString(), QStringLiteral("A"));
    QCOMPARE(model.data(model.index(1), TemplateDataModel::TemplateMethodTypeQStringRole).toString(), QStringLiteral("DataLogger"));
    // "broken" holds no template: it is listed, as one that cannot be read.
    QCOMPARE(model.data(model.index(2), TemplateDataModel::TemplateMethodTypeQStringRole).toString(), QStringLiteral("InvalidValue"));
    // Looks the role up by its number, so both the number and the name that QML uses are held in
    // place.
    QCOMPARE(model.roleNames().value(4), QByteArray("templateSelected"));
    // The path keeps the extension as it is written on the storage, although the entry's name
    // drops it.
    QCOMPARE(files.getTemplate(3)->getTemplatePath(), m_root->path(kFolder + "C.DWCT"));
}

// populateTemplates() appends and does not look for entries that are already there. Two calls over
// B and C give B, C, B, C, so a caller that wants a fresh list has to call clearList() first.
void TestTemplateFileManager::listingAddsToTheList()
{
    write("B.dwct");
    write("C.dwct");
    TemplateFileManager files(0);
    files.populateTemplates();
    files.populateTemplates();
    QCOMPARE(names(files), QStringList({"B", "C", "B", "C"}));
    files.clearList();
    QCOMPARE(files.numberOfTemplates(), 0);
    files.populateTemplates();
    QCOMPARE(names(files), QStringList({"B", "C"}));

    // A template saved after the listing comes last, whatever its name, until the next listing.
    write("A.dwct");
    // A manager of its own with its own list, apart from the one that getInstance() returns.
    InternalStorageFileManger storage;
    storage.templateFileManager()->populateTemplates();
    write("0.dwct");
    storage.addNewTemplate(m_root->path(kFolder + "0.dwct"));
    // A listing would have put 0 first. Appended through addNewTemplate(), it stands behind C.
    QCOMPARE(names(*storage.templateFileManager()), QStringList({"A", "B", "C", "0"}));
    QCOMPARE(storage.getNumberOfTemplates(), 4);
    QCOMPARE(storage.getTemplatesNumber(), QStringLiteral("4"));
}

void TestTemplateFileManager::missingOrUnknownFolderListsNothing()
{
    TemplateFileManager internal(0);
    QSignalSpy counted(&internal, &TemplateFileManager::numberOfTemplatesChanged);
    // With nothing to add, the listing also leaves out the signal for the count.
    internal.populateTemplates(); // no Templates folder yet
    QCOMPARE(counted.count(), 0);
    QCOMPARE(internal.numberOfTemplates(), 0);

    write("A.dwct");
    // A storage number without a folder. The A.dwct written above shows that such a list does not
    // fall back to the internal folder.
    TemplateFileManager unknown(7);
    QCOMPARE(unknown.folder(), QStringLiteral("InvalidValue"));
    unknown.populateTemplates();
    QCOMPARE(unknown.numberOfTemplates(), 0);
}

void TestTemplateFileManager::selectionCount()
{
    TemplateFileManager files(0);
    // An empty list counts as all selected.
    files.setSelectAllTemplates(true);
    QCOMPARE(files.numberOfTemplatesSelected(), 0);
    // Read by property name, as QML does. The count of selected entries stays 0 although "all
    // selected" is true.
    QCOMPARE(files.property("allTemplatesSelected").toInt(), 1);

    for (const char *name : {"A.dwct", "B.dwct", "C.dwct", "D.dwct", "E.dwct"})
        write(name);
    files.populateTemplates();
    TemplateDataModel model;
    model.setList(&files);
    // Takes back the select-all from above, so that the counts below start from none.
    files.setSelectAllTemplates(false);

    // Through the model, as the row boxes write it.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(model.setData(model.index(2), true, TemplateDataModel::TemplateSelectedRole));
    // One write through the model gives one change signal, which is what redraws the row's box.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(files.numberOfTemplatesSelected(), 1);
    QVERIFY(!files.allTemplatesSelected());
    QVERIFY(model.data(model.index(2), TemplateDataModel::TemplateSelectedRole).toBool());
    // Row 2 is selected already. Writing true to it again must not count it twice: the total is 5,
    // not 6.
    for (int row = 0; row < 5; ++row)
        model.setData(model.index(row), true, TemplateDataModel::TemplateSelectedRole);
    QCOMPARE(files.numberOfTemplatesSelected(), 5);
    QVERIFY(files.allTemplatesSelected());

    // Select-all is one reset.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    files.setSelectAllTemplates(false);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(files.numberOfTemplatesSelected(), 0);
    QVERIFY(!files.allTemplatesSelected());

    // Removing the last entry leaves nothing selected and an empty list "not all selected".
    files.setSelectAllTemplates(true);
    // Goes from the last row to the first so that every index is still inside the list. Counting
    // upwards, rows 0, 1 and 2 would go and index 3 would then lie outside the two entries left.
    for (int i = 4; i >= 0; --i)
        QVERIFY(files.removeTemplateAtIndex(i));
    QCOMPARE(files.numberOfTemplates(), 0);
    QVERIFY(!files.allTemplatesSelected());
    QCOMPARE(model.rowCount(), 0);
    // removeTemplateAtIndex() takes the entry out of the list only. deleteTemplateAtIndex() is the
    // call that removes the file as well.
    QCOMPARE(onDisk().size(), 5); // the files stay

    // Without a list a model has nothing and takes nothing.
    TemplateDataModel unbound;
    QCOMPARE(unbound.rowCount(), 0);
    QVERIFY(!unbound.setData(unbound.index(0), true, TemplateDataModel::TemplateSelectedRole));
}

// Deletes a selection with a gap in it, in which one file cannot be deleted any more. Entries have
// to match the files by identity and not by row, as the rows move up while the deletion runs.
void TestTemplateFileManager::deleteSelected()
{
    for (const char *name : {"A.dwct", "B.dwct", "C.dwct", "D.dwct"})
        write(name);
    TemplateFileManager files(0);
    files.populateTemplates();
    TemplateDataModel model;
    model.setList(&files);
    // B's file went meanwhile: its entry stays.
    QVERIFY(QFile::remove(m_root->path(kFolder + "B.dwct")));
    // Selects A, B and D. C is left out, so its entry and its file have to survive.
    for (int row : {0, 1, 3})
        model.setData(model.index(row), true, TemplateDataModel::TemplateSelectedRole);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    files.handleDeleteTemplates();
    QCOMPARE(names(files), QStringList({"B", "C"}));
    QCOMPARE(onDisk(), QStringList({"C.dwct"}));
    // Two resets for the two entries that went, A and D.
    QCOMPARE(reset.count(), 2);
    QCOMPARE(files.numberOfTemplates(), 2);
}

void TestTemplateFileManager::renameMode()
{
    for (const char *name : {"A.dwct", "B.dwct", "C.dwct"})
        write(name);
    TemplateFileManager files(0);
    files.populateTemplates();
    // Kept to show at the end that renaming does not change the working directory of the process.
    const QString workingDir = QDir::currentPath();

    // Before the mode was ever on, writing a name renames nothing.
    files.setTemplateFileManagerSelectedFileName("X");
    // The mode has to be on and an entry has to be picked before a written name has an effect.
    // This check and the next one leave out one condition each.
    QCOMPARE(onDisk(), QStringList({"A.dwct", "B.dwct", "C.dwct"}));

    // Nothing selected: the mode comes on without an entry, and a name renames nothing.
    QSignalSpy nameChanged(&files, &TemplateFileManager::templateFileManagerSelectedFileNameChanged);
    files.setTemplateFileManagerRenameEnable(true);
    QVERIFY(files.templateFileManagerRenameEnable());
    QCOMPARE(nameChanged.count(), 0);
    files.setTemplateFileManagerSelectedFileName("X");
    QCOMPARE(onDisk(), QStringList({"A.dwct", "B.dwct", "C.dwct"}));

    // The entry picked when the mode comes on is renamed, although the screen clears the
    // selection first and a PC deletion moves the rows meanwhile.
    files.getTemplate(1)->setTemplateSelected(true);
    files.setTemplateFileManagerRenameEnable(true);
    QCOMPARE(files.templateFileManagerSelectedFileName(), QStringLiteral("B"));
    // The first switch to on picked nothing and gave no signal, so this one signal belongs to
    // picking B.
    QCOMPARE(nameChanged.count(), 1);
    files.setSelectAllTemplates(false);
    // Deleting A moves B from row 1 to row 0. Had the list remembered the row instead of the
    // entry, the name would now go to C.
    QVERIFY(files.deleteTemplateAtIndex(0));
    files.setTemplateFileManagerSelectedFileName("Pumpe 2");
    files.setTemplateFileManagerRenameEnable(false);
    QCOMPARE(onDisk(), QStringList({"C.dwct", "Pumpe 2.dwct"}));
    // A rename does not sort the list again: "Pumpe 2" keeps row 0 although it would come after C
    // in a new listing.
    QCOMPARE(names(files), QStringList({"Pumpe 2", "C"}));
    // The path and the full name have to follow the rename, since later calls on the entry go by
    // them.
    QCOMPARE(files.getTemplate(0)->getTemplatePath(), m_root->path(kFolder + "Pumpe 2.dwct"));
    QCOMPARE(files.getTemplate(0)->getTemplateFullName(), QStringLiteral("Pumpe 2.dwct"));
    QCOMPARE(QDir::currentPath(), workingDir);
    // Off keeps the picked name.
    QVERIFY(!files.templateFileManagerRenameEnable());
    QCOMPARE(files.templateFileManagerSelectedFileName(), QStringLiteral("B"));

    // A picked entry that has left the list is not renamed, nor is whatever took its row.
    files.getTemplate(0)->setTemplateSelected(true);
    files.setTemplateFileManagerRenameEnable(true);
    // Takes "Pumpe 2" off the list only, its file stays. C moves into row 0, where a rename by row
    // would hit it.
    QVERIFY(files.removeTemplateAtIndex(0));
    files.setTemplateFileManagerSelectedFileName("Y");
    QCOMPARE(onDisk(), QStringList({"C.dwct", "Pumpe 2.dwct"}));
}

void TestTemplateFileManager::renameOntoATakenNameChangesNothing()
{
    // The two files hold different methods, so if A were moved over b, the bytes of b.dwct would
    // change.
    write("A.dwct", 1);
    write("b.dwct");
    TemplateFileManager files(0);
    files.populateTemplates();
    TemplateDataModel model;
    model.setList(&files);
    const QByteArray before = m_root->readFile(kFolder + "b.dwct");
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    files.renameTemplateAtIndex(0, "b");
    QCOMPARE(onDisk(), QStringList({"A.dwct", "b.dwct"}));
    QCOMPARE(m_root->readFile(kFolder + "b.dwct"), before);
    QCOMPARE(names(files), QStringList({"A", "b"}));
    // Every row is announced all the same.
    QCOMPARE(changed.count(), 1);
    // The arguments are the first row, the last row and the roles: rows 0 to 1 and all five roles
    // in a single signal. A screen that shows the typed name is set back to the real one by it.
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 0);
    QCOMPARE(changed.at(0).at(1).value<QModelIndex>().row(), 1);
    QCOMPARE(changed.at(0).at(2).value<QVector<int>>(), QVector<int>({0, 1, 2, 3, 4}));

    // A name that would leave the folder is refused too.
    files.renameTemplateAtIndex(0, "../A");
    QCOMPARE(onDisk(), QStringList({"A.dwct", "b.dwct"}));
    // From the Templates folder, "../A" resolves to A.dwct one level up, so this is where the file
    // would have gone.
    QVERIFY(!QFileInfo::exists(m_root->path("/mnt/mntuser/data/A.dwct")));
}

// Two kinds of file system with two names each give four rows. One name has a single letter
// outside ASCII, the other consists of such characters only.
void TestTemplateFileManager::renameToANameTheFileSystemMayNotTake_data()
{
    QTest::addColumn<bool>("fat"); // the folder simulated as FAT through FUSE, else as it is
    QTest::addColumn<QString>("name");
    for (bool fat : {false, true}) {
        const char *kind = fat ? "FAT through FUSE" : "the file system as it is";
        QTest::addRow("%s, Tü", kind) << fat << QStringLiteral("Tü");
        QTest::addRow("%s, 日本語", kind) << fat << QStringLiteral("日本語");
    }
}

// A template renamed to a name outside ASCII: where the file system takes it, the template is
// under it; where it does not (FAT through FUSE drops the old name before it refuses the new
// one), the rename fails with its message and the file and the list keep the old name.
void TestTemplateFileManager::renameToANameTheFileSystemMayNotTake()
{
    QFETCH(bool, fat);
    QFETCH(QString, name);
    write("A.dwct", 1);
    const QString folder = m_root->path(kFolder);
    const QByteArray probe = QFile::encodeName(folder + name + ".dwct");
    // Tries the very file name the rename will need, as the host's file system may refuse it.
    // O_EXCL makes the call fail on an existing file instead of opening it.
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    // With the simulated FAT the name counts as refused, whatever the host has answered.
    const bool takes = !fat && fd >= 0;
    // The probe has to be gone before the listing, or it would be listed as a template and would
    // already hold the new name.
    if (fd >= 0)
        QVERIFY(::close(fd) == 0 && ::unlink(probe.constData()) == 0);
    const std::string inFolder = QFile::encodeName(folder).toStdString();
    // Chooses the mode by path: whatever begins with the Templates folder behaves as FAT through
    // FUSE, other paths keep the full behaviour. The prefix is captured by value, so the hook does
    // not depend on this function's variables.
    if (fat)
        util::FileCalls::setModeHook([inFolder](const std::string &path) {
            return path.compare(0, inFolder.size(), inFolder) == 0 ? util::FileCalls::Mode::FuseFat
                                                                   : util::FileCalls::Mode::Full;
        });
    // Clears the hook also when a failed check returns early. Otherwise it would stay set for the
    // test functions that follow.
    const auto endMode = qScopeGuard([] { util::FileCalls::setModeHook({}); });
    // Read before the rename, to show that the content comes through unchanged under whichever
    // name the file ends up with.
    const QByteArray bytes = m_root->readFile(kFolder + "A.dwct");
    TemplateFileManager files(0);
    files.populateTemplates();
    files.getTemplate(0)->setTemplateSelected(true);
    files.setTemplateFileManagerRenameEnable(true);
    files.setTemplateFileManagerSelectedFileName(name);
    files.setTemplateFileManagerRenameEnable(false);
    const QString listedAs = takes ? name : QStringLiteral("A");
    // An empty refusal stands for success. The list, the folder and the content below then have to
    // agree on the same name.
    QCOMPARE(files.renameRefusal(), takes ? QString() : QStringLiteral("failed"));
    QCOMPARE(names(files), QStringList{listedAs});
    QCOMPARE(onDisk(), QStringList{listedAs + ".dwct"});
    QCOMPARE(m_root->readFile(kFolder + listedAs + ".dwct"), bytes);
}

void TestTemplateFileManager::positionsOutsideTheList_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("-1") << -1;
    // The test lists two entries, so 2 is the first position past the end.
    QTest::newRow("size") << 2;
    QTest::newRow("INT_MAX") << INT_MAX;
    QTest::newRow("INT_MIN") << INT_MIN;
}

// Every call that takes a position has to turn these down without touching the list, the files or
// the opener.
void TestTemplateFileManager::positionsOutsideTheList()
{
    QFETCH(int, index);
    write("A.dwct", 1);
    write("B.dwct");
    TemplateFileManager files(0);
    files.populateTemplates();
    HandleOpenTemplate *opener = HandleOpenTemplate::getInstance();
    // Selects a known entry beforehand. After the call with a bad position, the opener has to hold
    // this one still, neither null nor another.
    opener->setSelectedTemplate(files.getTemplate(0));
    QSignalSpy rowsChanged(&files, &TemplateFileManager::postDataChanged);

    QCOMPARE(files.getTemplate(index), nullptr);
    QCOMPARE(files.getTemplateMethodAtIndex(index), int(MeasurementEnums::MEASUREMENT_UNKNOWN));
    files.renameTemplateAtIndex(index, "X");
    // A refused rename inside the list still announces the rows. A position outside it announces
    // nothing.
    QCOMPARE(rowsChanged.count(), 0);
    files.setHandleOpenTemplateAtIndex(index);
    QCOMPARE(opener->selectedTemplate(), files.getTemplate(0));
    QVERIFY(!files.removeTemplateAtIndex(index));
    QVERIFY(!files.deleteTemplateAtIndex(index));
    TemplateDataModel model;
    model.setList(&files);
    QVERIFY(!model.data(model.index(index), TemplateDataModel::TemplateNameRole).isValid());
    QCOMPARE(names(files), QStringList({"A", "B"}));
    QCOMPARE(onDisk(), QStringList({"A.dwct", "B.dwct"}));
    opener->setSelectedTemplate(nullptr);
}

// Follows an entry from the list to the opener: the list passes it on by position, and
// openTemplate() then reads the template the entry stands for. Selecting has to come before
// opening.
void TestTemplateFileManager::openingHandsTheEntryToTheOpener()
{
    write("A.dwct");
    write("Lauf.dwct", 1);
    QVERIFY(m_root->writeFile(kFolder + "Z.dwct", templateFile(7)));
    TemplateFileManager files(0);
    files.populateTemplates();
    // The files are listed as A, Lauf and Z, with the stored methods 0, 1 and 7. A number without
    // a known method is reported as unknown.
    QCOMPARE(files.getTemplateMethodAtIndex(0), int(MeasurementEnums::STARTSTOP_MEASUREMENT));
    QCOMPARE(files.getTemplateMethodAtIndex(1), int(MeasurementEnums::DATALOGGER_MEASUREMENT));
    QCOMPARE(files.getTemplateMethodAtIndex(2), int(MeasurementEnums::MEASUREMENT_UNKNOWN));
    files.setHandleOpenTemplateAtIndex(1);
    HandleOpenTemplate *opener = HandleOpenTemplate::getInstance();
    QCOMPARE(opener->selectedTemplate(), files.getTemplate(1));
    opener->openTemplate();
    QCOMPARE(opener->templateName(), QStringLiteral("Lauf"));

    // An entry that leaves the list stays alive for the opener.
    files.clearList();
    QCOMPARE(opener->selectedTemplate()->getTemplateName(), QStringLiteral("Lauf"));
    opener->setSelectedTemplate(nullptr);
}

void TestTemplateFileManager::pcLinkDeletesByName_data()
{
    // "listed" holds the names that stay in the list, "left" the files that stay in the folder.
    // D.dwct is on the storage in every row but is not listed.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("listed") << "B.dwct" << QStringList({"A", "C"}) << QStringList({"A.dwct", "C.dwct", "D.dwct"});
    QTest::newRow("without extension") << "B" << QStringList({"A", "C"}) << QStringList({"A.dwct", "C.dwct", "D.dwct"});
    // A request is matched against the list, not the folder: D.dwct exists, yet it is neither
    // found nor deleted.
    QTest::newRow("unlisted file") << "D.dwct" << QStringList({"A", "B", "C"})
                                   << QStringList({"A.dwct", "B.dwct", "C.dwct", "D.dwct"});
    QTest::newRow("other letter case") << "b.dwct" << QStringList({"A", "B", "C"})
                                       << QStringList({"A.dwct", "B.dwct", "C.dwct", "D.dwct"});
    QTest::newRow("unknown") << "X.dwct" << QStringList({"A", "B", "C"})
                             << QStringList({"A.dwct", "B.dwct", "C.dwct", "D.dwct"});
}

// Four files exist before the request, so three left means that one was deleted. The return value
// has to be true in that case and false when all four remain.
void TestTemplateFileManager::pcLinkDeletesByName()
{
    QFETCH(QString, name);
    for (const char *file : {"A.dwct", "B.dwct", "C.dwct"})
        write(file);
    InternalStorageFileManger storage;
    storage.templateFileManager()->populateTemplates();
    write("D.dwct"); // on the storage, not listed
    const bool found = storage.lumitabRequestDeleteFile(1, name, "/Templates/" + name);
    QTEST(names(*storage.templateFileManager()), "listed");
    QTEST(onDisk(), "left");
    QCOMPARE(found, onDisk().size() == 3);
}

void TestTemplateFileManager::pcLinkRequestsFromAnotherThreadRunOnTheGuiThread()
{
    for (const char *file : {"A.dwct", "B.dwct"})
        write(file);
    // The storage managers the PC link reaches are the program's instances.
    InternalStorageFileManger *storage = InternalStorageFileManger::getInstance();
    // This instance may still hold entries from elsewhere, and a listing would add to them.
    storage->templateFileManager()->clearList();
    storage->templateFileManager()->populateTemplates();
    TemplateDataModel model;
    model.setList(storage->templateFileManager());
    QThread *gui = QThread::currentThread();
    QThread *changedOn = nullptr;
    // A direct connection runs the lambda in the thread that emits the signal, so changedOn shows
    // where the list was changed. A queued one would report the GUI thread in either case.
    connect(storage->templateFileManager(), &TemplateFileManager::numberOfTemplatesChanged, this,
            [&changedOn] { changedOn = QThread::currentThread(); }, Qt::DirectConnection);
    write("N.dwct");

    // As the PC link's receive thread: a deletion request, an uploaded template, a rename.
    managers::LumitabFileManager *pcFiles = managers::LumitabFileManager::getInstance();
    // The order of the three requests matters. The deletion of A moves B to row 0, so the rename
    // of row 0 has to reach B. If it ran first, A would be renamed to B2.
    QThread *link = QThread::create([storage, pcFiles, this] {
        pcFiles->requestDeleteFile(0, 1, "A.dwct", "/Templates/A.dwct");
        storage->addNewTemplate(m_root->path(kFolder + "N.dwct"));
        storage->renameTemplateAtIndex(0, "B2");
    });
    link->start();
    // The GUI thread runs no event loop while it waits here. The three calls therefore have to
    // return without waiting for it, or this would time out.
    QVERIFY(link->wait(10000));
    delete link;
    // The event loop runs while this waits, and the requests posted to the GUI thread are carried
    // out then.
    QTRY_COMPARE(names(*storage->templateFileManager()), QStringList({"B2", "N"}));
    QCOMPARE(changedOn, gui);
    QCOMPARE(onDisk(), QStringList({"B2.dwct", "N.dwct"}));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.data(model.index(1), TemplateDataModel::TemplateNameRole).toString(), QStringLiteral("N"));
    // The files go with this test's root, so the shared instance must not keep entries for them.
    storage->templateFileManager()->clearList();
}

void TestTemplateFileManager::previewModel()
{
    // Only the descriptor, the name and the upper range differ between the channels. The other
    // fields are the same for each.
    auto channel = [](const QString &descriptor, const QString &name, double max) {
        return QJsonObject{{"descriptor", descriptor}, {"name", name}, {"quantity", 2}, {"minRange", 0},
                           {"maxRange", max}, {"defaultUnitType", 0}, {"customUnit", ""}};
    };
    auto templateWith = [](const QJsonArray &channels) {
        return HandleSaveTemplate::encodeTemplate(QJsonObject{{"channelSettings", channels}, {"comment", ""},
                                                              {"created", "01.02.2024, 10:00"},
                                                              {"measurementMethod", 0}});
    };
    // Zwei has two channels and Eins has one. Sorted by name, Eins is row 0 and Zwei is row 1.
    QVERIFY(m_root->writeFile(kFolder + "Zwei.dwct",
                              templateWith({channel("INA-1", "Pumpe links", 400), channel("CAN-2", "Tank", 12.5)})));
    QVERIFY(m_root->writeFile(kFolder + "Eins.dwct", templateWith({channel("INA-2", "Rechts", 600)})));
    TemplateFileManager files(0);
    files.populateTemplates();
    HandleOpenTemplate *opener = HandleOpenTemplate::getInstance();

    TemplateChannelPreviewDataModel model;
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.data(model.index(0), 0).isValid());
    files.setHandleOpenTemplateAtIndex(1);
    opener->openTemplate();
    // The model takes its rows from the opener, not from the template list.
    model.setList(opener);
    QCOMPARE(model.rowCount(), 2);
    const QModelIndex second = model.index(1);
    QCOMPARE(model.data(second, TemplateChannelPreviewDataModel::TemplateDescriptorRole).toString(), QStringLiteral("CAN-2"));
    QCOMPARE(model.data(second, TemplateChannelPreviewDataModel::TemplateChannelNameRole).toString(), QStringLiteral("Tank"));
    QCOMPARE(model.data(second, TemplateChannelPreviewDataModel::TemplateMaxRangeRole).toDouble(), 12.5);
    QCOMPARE(model.data(second, TemplateChannelPreviewDataModel::TemplateUnitRole).toString(),
             opener->getTemplateChannel(1)->unitString());
    // 4 is not a role of this model, and an unknown role gives an invalid value.
    QVERIFY(!model.data(second, 4).isValid());
    // Delegates reach the role by this exact spelling, so a change here has to be made in the QML
    // as well.
    QCOMPARE(model.roleNames().value(1), QByteArray("templateChannelNme"));

    // Read-only: a write is accepted and changes nothing.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(model.setData(second, QStringLiteral("X"), TemplateChannelPreviewDataModel::TemplateChannelNameRole));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(model.data(second, TemplateChannelPreviewDataModel::TemplateChannelNameRole).toString(), QStringLiteral("Tank"));

    // Opening a smaller template under a still shown list reads no row past its end.
    files.setHandleOpenTemplateAtIndex(0);
    opener->openTemplate();
    QCOMPARE(model.rowCount(), 1);
    QVERIFY(!model.data(second, TemplateChannelPreviewDataModel::TemplateDescriptorRole).isValid());
    opener->setSelectedTemplate(nullptr);
}

int main(int argc, char **argv)
{
    // The storage managers reach the application object; the PC link's file manager is a
    // process-wide instance.
    managers::QtApplicationManager app(argc, argv);
    TestTemplateFileManager test;
    // qExec returns the number of failed test functions, so the process ends with 0 only when all
    // have passed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_templatefilemanager.moc"
