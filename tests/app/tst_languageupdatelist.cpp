/*
 * Drives the language list, and the item model on top of it, against a device folder tree made
 * anew for each test row. A test first calls seed(), which puts the factory files, two real
 * translations and the settings in place, and then make(), because the constructor already reads
 * and merges the lists and loads a translation. Results are read back from the list object, from
 * the user's list file and from what QCoreApplication returns for one known text. The source texts
 * are German, so "Sprache" means German or no translation at all, while "Language" proves that the
 * English file is in use.
 */
#include "CrashStates.h"
#include "PipeWriter.h"
#include "TestDeviceRoot.h"
#include "Util/Common/FileUtils.h"
#include "Util/Common/DisplayNumbers.h"
#include "app/LanguageUpdateList.h"
#include "app/LanguageUpdateModel.h"
#include "device/PersistentSettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using managers::MessageType;
using managers::PersistentSettings;

// The language list: first start, merges of the factory list, the stored choice, switching the
// translation, and languages installed from a stick.
class TestLanguageUpdateList : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void firstStartCopiesFactoryList();
    void storedIndex_data();
    void storedIndex();
    void factoryLanguagesMergedOnce();
    void selectLanguageSwitchesTranslation();
    void missingTranslationFallsBack();
    void decimalMarkFollowsLanguage_data();
    void decimalMarkFollowsLanguage();
    void installFromStick();
    void stickFilesChecked_data();
    void stickFilesChecked();
    void unreadableUserListIsNotReplaced();
    void installCutAtEveryCall_data();
    void installCutAtEveryCall();
    void model();

private:
    // Has to run before make(). An empty storedIndex keeps the language index that the installed
    // settings file brings along.
    void seed(const QByteArray &factoryList, const QString &storedIndex = QString());
    std::unique_ptr<LanguageUpdateList> make();
    QString translated() const
    {
        // The context and the source text must match an entry of the .qm files exactly; otherwise
        // translate() returns the source text and the result looks like German.
        return QCoreApplication::translate("MenuDeviceSettingsLanguageSelection", "Sprache");
    }
    QByteArray qm(const QString &lang) const;

    // Recreated by init() for each row, so no row sees the list or the installed languages of the
    // one before.
    std::unique_ptr<TestDeviceRoot> m_root;
};

namespace {
// The two arrays run in parallel: the name at an index belongs to the file at the same index.
// English is entry 1, the entry that bad indexes fall back to in these tests.
const QByteArray kFactory = R"({"languageName":["Deutsch","English"],"languageFileName":["QOVII_de.qm","QOVII_en.qm"]})";
const QString kUserList = QStringLiteral("/mnt/mntuser/config/Language.json");
const QString kFactoryList = QStringLiteral("/opt/QOVII_Linux_App/bin/Language.json");
} // namespace

void TestLanguageUpdateList::initTestCase()
{
    // QSignalSpy stores signal arguments as QVariants, which needs the types known to the
    // meta-type system at run time.
    qRegisterMetaType<MessageType>();
    qRegisterMetaType<managers::ModuleListCode>();
    // A failure in initTestCase() keeps the test functions from running, so missing translations
    // show up here once and not as a wrong text in each test.
    QVERIFY2(QFile::exists(QStringLiteral(QOVII_BINARY_DIR "/translations/QOVII_en.qm")),
             "the translations are built with the program");
}

QByteArray TestLanguageUpdateList::qm(const QString &lang) const
{
    QFile f(QStringLiteral(QOVII_BINARY_DIR "/translations/QOVII_%1.qm").arg(lang));
    // A file that cannot be opened gives an empty array and no test failure.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TestLanguageUpdateList::init()
{
    m_root = std::make_unique<TestDeviceRoot>();
}

void TestLanguageUpdateList::cleanup()
{
    // The mark is global to the process. A test that ends in English would otherwise hand its
    // point on to the next one.
    util::setDecimalMark(QLatin1Char(','));
    // The settings object goes before the tree that holds its files. Deleting a null pointer does
    // nothing, so a test that never created the settings is fine too.
    delete PersistentSettings::existingInstance();
    m_root.reset();
}

void TestLanguageUpdateList::seed(const QByteArray &factoryList, const QString &storedIndex)
{
    // A failing QVERIFY in a helper returns from the helper alone: the failure is recorded, but
    // the calling test goes on with a half-filled tree.
    QVERIFY(m_root->installData(QStringLiteral("PersistentSettings.json"),
                                QStringLiteral("/opt/QOVII_Linux_App/bin/PersistentSettings.json")));
    QDir().mkpath(m_root->path(QStringLiteral("/mnt/mntuser/config")));
    if (!factoryList.isEmpty())
        QVERIFY(m_root->writeFile(kFactoryList, factoryList));
    // Real translations under the names the factory list uses, so that loading one visibly changes
    // translated().
    QVERIFY(m_root->writeFile(QStringLiteral("/opt/QOVII_Linux_App/bin/QOVII_de.qm"), qm("de")));
    QVERIFY(m_root->writeFile(QStringLiteral("/opt/QOVII_Linux_App/bin/QOVII_en.qm"), qm("en")));
    // The order matters: the settings are set up, the wanted index is stored over the installed
    // one, and load() comes last so that it reads the stored index.
    PersistentSettings::getInstance()->init();
    if (!storedIndex.isEmpty())
        QVERIFY(PersistentSettings::getInstance()->setValue(
            QStringLiteral("DeviceInfo"), QStringLiteral("LanguageOption"), storedIndex));
    PersistentSettings::getInstance()->load();
}

std::unique_ptr<LanguageUpdateList> TestLanguageUpdateList::make()
{
    return std::make_unique<LanguageUpdateList>();
}

void TestLanguageUpdateList::firstStartCopiesFactoryList()
{
    seed(kFactory);
    // Checked before make(), since the constructor is what creates the user's list.
    QVERIFY(!QFile::exists(m_root->path(kUserList)));
    auto list = make();
    // Compared byte for byte: with nothing to merge, the factory list arrives as it is and is not
    // written out in another form.
    QCOMPARE(m_root->readFile(kUserList), kFactory);
    // Each entry reads index, colon, name, semicolon, with a semicolon after the last one too.
    QCOMPARE(list->languageListText(), QStringLiteral("0:Deutsch;1:English;"));
    QCOMPARE(list->selectedLanguageIndex(), 1);
    QCOMPARE(list->languageSelectedNameQString(), QStringLiteral("English"));
    QCOMPARE(translated(), QStringLiteral("Language"));
    QCOMPARE(PersistentSettings::getInstance()->persistenSettingsLanguageOption(), 1);
}

void TestLanguageUpdateList::storedIndex_data()
{
    // An index outside the list falls back to min(1, size - 1). With two entries "5" and "-1" both
    // give 1, with one entry "1" and "-3" give 0, and an empty list gives -1, which means nothing
    // is selected.
    QTest::addColumn<QByteArray>("factory");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("text");
    QTest::newRow("German") << kFactory << "0" << 0 << "Sprache";
    QTest::newRow("English") << kFactory << "1" << 1 << "Language";
    QTest::newRow("past the end") << kFactory << "5" << 1 << "Language";
    QTest::newRow("negative") << kFactory << "-1" << 1 << "Language";
    const QByteArray one = R"({"languageName":["English"],"languageFileName":["QOVII_en.qm"]})";
    QTest::newRow("one entry, default index") << one << "1" << 0 << "Language";
    QTest::newRow("one entry, negative") << one << "-3" << 0 << "Language";
    const QByteArray none = R"({"languageName":[],"languageFileName":[]})";
    // With no entry there is no file to load, so the German source text stays.
    QTest::newRow("no entries") << none << "1" << -1 << "Sprache";
}

void TestLanguageUpdateList::storedIndex()
{
    QFETCH(QByteArray, factory);
    QFETCH(QString, stored);
    QFETCH(int, selected);
    seed(factory, stored);
    auto list = make();
    const auto items = list->items();
    // Checks the flag of each row, so a second selected row would fail as well as a missing one.
    for (int i = 0; i < items.size(); ++i)
        QCOMPARE(items[i].isSelected, i == selected);
    QTEST(translated(), "text");
    // The corrected index has to reach the settings: a stored "5" reads 1 after the start. For an
    // empty list there is no valid index to compare with.
    if (selected >= 0)
        QCOMPARE(PersistentSettings::getInstance()->persistenSettingsLanguageOption(), selected);
}

void TestLanguageUpdateList::factoryLanguagesMergedOnce()
{
    seed(R"({"languageName":["Deutsch","English","Francais"],"languageFileName":["QOVII_de.qm","QOVII_en.qm","QOVII_fr.qm"]})");
    // The user's list shares Deutsch with the factory list, and its "fr" differs from the
    // factory's "Francais" in both name and file name.
    QVERIFY(m_root->writeFile(kUserList, R"({"languageName":["Deutsch","fr"],"languageFileName":["QOVII_de.qm","Language_QOV_fr.qm"]})"));
    {
        auto list = make();
        // The user's entries keep their places and the new factory entries go behind them. Deutsch
        // is known and skipped, so English becomes 2 and Francais 3. Putting new entries in front
        // would make a stored index point to another language.
        QCOMPARE(list->languageListText(), QStringLiteral("0:Deutsch;1:fr;2:English;3:Francais;"));
    }
    const QByteArray merged = m_root->readFile(kUserList);
    // The file is written as compact JSON on a single line; none of the names holds a space, so a
    // space could only come from formatting.
    QVERIFY2(!merged.contains('\n') && !merged.contains(' '), merged.constData());
    const QJsonObject object = QJsonDocument::fromJson(merged).object();
    // QJsonObject returns its keys sorted, so this checks which keys exist and not their order in
    // the file.
    QCOMPARE(object.keys(), (QStringList{"languageFileName", "languageName"}));
    // Index 3 is also where Francais stands among the names: the merge has to extend both arrays
    // in step.
    QCOMPARE(object.value("languageFileName").toArray().at(3).toString(), QStringLiteral("QOVII_fr.qm"));
    // The next start finds nothing to add.
    auto again = make();
    QCOMPARE(again->items().size(), 4);
    // Identical bytes show that a second merge does not add the factory languages again.
    QCOMPARE(m_root->readFile(kUserList), merged);
}

void TestLanguageUpdateList::selectLanguageSwitchesTranslation()
{
    seed(kFactory);
    auto list = make();
    // Connected after make(), so signals from the constructor's own loading are not counted.
    QSignalSpy changed(list.get(), &LanguageUpdateList::languageChanged);
    QSignalSpy rows(list.get(), &LanguageUpdateList::postDataChanged);
    list->selectLanguage(0);
    QCOMPARE(translated(), QStringLiteral("Sprache"));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(rows.size(), 2); // the old row unselected, then the new one
    QCOMPARE(list->selectedLanguageIndex(), 0);
    QCOMPARE(list->languageSelectedNameQString(), QStringLiteral("Deutsch"));
    QCOMPARE(PersistentSettings::getInstance()->persistenSettingsLanguageOption(), 0);
    // With two entries, 2 is the first index past the end. Here a bad index is ignored, without
    // the fallback that a bad stored index gets, and the signal count below stays at 1.
    for (int bad : {2, -1, 1000}) {
        list->selectLanguage(bad);
        QCOMPARE(list->selectedLanguageIndex(), 0);
    }
    QCOMPARE(changed.size(), 1);
    list->selectLanguage(1);
    QCOMPARE(translated(), QStringLiteral("Language"));
}

void TestLanguageUpdateList::missingTranslationFallsBack()
{
    // The last entry names a path that would lead to the real German file in the program folder.
    // If it were followed, the text would read "Sprache", so the check can tell a refusal from a
    // successful load.
    seed(R"({"languageName":["Deutsch","English","Klingon","Sneaky"],"languageFileName":["QOVII_de.qm","QOVII_en.qm","missing.qm","../bin/QOVII_de.qm"]})", "0");
    auto list = make();
    QCOMPARE(translated(), QStringLiteral("Sprache"));
    // missing.qm exists nowhere, so the load ends at entry 1, English, and not at the German that
    // was active before.
    list->loadLanguage(2);
    QCOMPARE(list->currentLanguageIndex(), 1);
    QCOMPARE(translated(), QStringLiteral("Language"));
    // Back to German first; otherwise English would still be active from the last fallback and the
    // next check would prove nothing.
    list->loadLanguage(0);
    list->loadLanguage(3); // a path in the list is never followed
    QCOMPARE(list->currentLanguageIndex(), 1);
    QCOMPARE(translated(), QStringLiteral("Language"));
    list->loadLanguage(-7);
    QCOMPARE(list->currentLanguageIndex(), 1);
}

// The numbers on screen switch with the texts: at start, on a choice, and back to the source
// language's comma when no translation could be loaded.
void TestLanguageUpdateList::decimalMarkFollowsLanguage_data()
{
    QTest::addColumn<QByteArray>("factory");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("atStart");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("afterChoice");
    QTest::newRow("English, then German") << kFactory << "1" << "." << 0 << ",";
    QTest::newRow("German, then English") << kFactory << "0" << "," << 1 << ".";
    // French, Chinese and Klingon all point to the English file, so a mark that differs between
    // them can only come from the language's name.
    const QByteArray more = R"({"languageName":["Deutsch","English","Francais","Chinese","Klingon"],"languageFileName":["QOVII_de.qm","QOVII_en.qm","QOVII_en.qm","QOVII_en.qm","QOVII_en.qm"]})";
    QTest::newRow("French uses a comma") << more << "1" << "." << 2 << ",";
    QTest::newRow("Chinese uses a point") << more << "0" << "," << 3 << ".";
    QTest::newRow("an unknown name uses a point") << more << "0" << "," << 4 << ".";
    // Neither file exists, so the German source texts stay on screen and the comma stays with
    // them, even though the chosen entry is English.
    const QByteArray broken = R"({"languageName":["Deutsch","English"],"languageFileName":["gone.qm","gone.qm"]})";
    QTest::newRow("nothing loaded: source texts, comma") << broken << "1" << "," << 1 << ",";
}

void TestLanguageUpdateList::decimalMarkFollowsLanguage()
{
    QFETCH(QByteArray, factory);
    QFETCH(QString, stored);
    QFETCH(QString, atStart);
    QFETCH(int, choice);
    QFETCH(QString, afterChoice);
    seed(factory, stored);
    // Starts from the opposite mark, so the checks below pass only if the constructor sets it.
    util::setDecimalMark(atStart == QLatin1String(",") ? QLatin1Char('.') : QLatin1Char(','));
    auto list = make();
    QCOMPARE(list->decimalMark(), atStart);
    QCOMPARE(list->numberLocale().decimalPoint(), atStart.at(0));
    // Chart axes format with it: the mark, and no group separator.
    QCOMPARE(list->numberLocale().toString(1234.5, 'f', 1),
             QStringLiteral("1234") + atStart + QStringLiteral("5"));
    // Counts the choice alone, not the start. One signal is expected in the row without any
    // loadable file too.
    QSignalSpy changed(list.get(), &LanguageUpdateList::languageChanged);
    list->selectLanguage(choice);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(list->decimalMark(), afterChoice);
    // displayNumber() reads the global mark, so this covers numbers formatted outside the list:
    // after a change to German, -22.878 reads -22,878.
    QCOMPARE(util::displayNumber(-22.878, 3), QStringLiteral("-22") + afterChoice + QStringLiteral("878"));
}

void TestLanguageUpdateList::installFromStick()
{
    // German is active at first, so the later change to the installed language shows in
    // translated().
    seed(kFactory, "0");
    // The file for "fr" holds the English texts. Once it is loaded, "Language" appears, which
    // needs no real French translation.
    QVERIFY(m_root->writeFile(QStringLiteral("/media/usb0p0/Language_QOV_fr.qm"), qm("en")));
    QVERIFY(m_root->writeFile(QStringLiteral("/media/usb0p0/sub/Language_QOV_it.qm"), qm("en")));
    QVERIFY(m_root->writeFile(QStringLiteral("/media/usb0p0/notes.txt"), "x"));
    auto list = make();
    QSignalSpy offer(list.get(), &LanguageUpdateList::loadUpdateNewLanguageScreen);
    QSignalSpy popUps(list.get(), &LanguageUpdateList::signalPopUpMessage);
    QSignalSpy reset(list.get(), &LanguageUpdateList::endResetModel);
    list->findNewLanguage();
    // One offer for the one matching file at the top of the stick; the text file is passed over as
    // well.
    QCOMPARE(offer.size(), 1); // the sub-folder is not searched
    QCOMPARE(list->newLanguageCode(), QStringLiteral("fr"));
    list->startInstalationOfNewLaguage();
    QCOMPARE(m_root->readFile(QStringLiteral("/mnt/mntuser/config/Language_QOV_fr.qm")), qm("en"));
    // The new entry goes to the end, with the code from the file name as its name, so the existing
    // indexes stay valid.
    QCOMPARE(list->languageListText(), QStringLiteral("0:Deutsch;1:English;2:fr;"));
    QCOMPARE(QJsonDocument::fromJson(m_root->readFile(kUserList)).object().value("languageFileName").toArray().last().toString(),
             QStringLiteral("Language_QOV_fr.qm"));
    QCOMPARE(popUps.size(), 1);
    QCOMPARE(popUps.at(0).at(0).toString(), QStringLiteral("Sprachdatei wurde erfolgreich installiert"));
    QCOMPARE(popUps.at(0).at(1).value<MessageType>(), managers::Information);
    // The row count changes, so attached views must be told by a model reset.
    QCOMPARE(reset.size(), 1);
    QCOMPARE(list->selectedLanguageIndex(), 0); // the current language stays selected
    QCOMPARE(translated(), QStringLiteral("Sprache"));
    // Searching again finds nothing new; installing again changes nothing.
    list->findNewLanguage();
    QCOMPARE(offer.size(), 1);
    // The search above left nothing to install, so this call ends without a message and without a
    // second "fr" entry.
    list->startInstalationOfNewLaguage();
    QCOMPARE(popUps.size(), 1);
    QCOMPARE(list->items().size(), 3);
    // The installed language loads from the user's folder.
    list->selectLanguage(2);
    QCOMPARE(translated(), QStringLiteral("Language"));
    // The maintenance server's way: the code, then the request.
    QVERIFY(m_root->writeFile(QStringLiteral("/media/usb0p0/Language_QOV_es.qm"), qm("en")));
    // Returns the code directly and also remembers it: the request below names no language and
    // installs this one.
    QCOMPARE(list->findNewLanguageFromObjectDirectory(), QStringLiteral("es"));
    // Installs before it returns, as the list already shows the language on the next line.
    list->setInstallRequested(true);
    QCOMPARE(list->languageListText(), QStringLiteral("0:Deutsch;1:English;2:fr;3:es;"));
    // The request stays set after the installation until the next search clears it, which the last
    // two checks show.
    QVERIFY(list->installRequested());
    QCOMPARE(list->findNewLanguageFromObjectDirectory(), QString());
    QVERIFY(!list->installRequested());
}

void TestLanguageUpdateList::stickFilesChecked_data()
{
    // Two separate steps are checked: offered is the outcome of the search, refusedWithMessage
    // that of the installation. A file with a good name and bad content is offered first and
    // refused only when it is to be installed.
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<bool>("refusedWithMessage");
    QTest::newRow("not a translation") << "Language_QOV_fr.qm" << QByteArray("not a qm file") << true << true;
    QTest::newRow("empty") << "Language_QOV_fr.qm" << QByteArray() << true << true;
    // The whole file name has to match, not a part of it.
    QTest::newRow("name with more around it") << "xLanguage_QOV_fr.qm.bak" << QByteArray("x") << false << false;
    QTest::newRow("code with odd characters") << "Language_QOV_f r$.qm" << QByteArray("x") << false << false;
    QTest::newRow("no code") << "Language_QOV_.qm" << QByteArray("x") << false << false;
    // The code would be "English", which is already the name of a listed language, so there is
    // nothing new to offer.
    QTest::newRow("already listed") << "Language_QOV_English.qm" << qm("en") << false << false;
    QByteArray large = qm("en");
    // Zero bytes fill the translation up to exactly one byte over the limit, the smallest size
    // that must be refused.
    large.append(QByteArray(int(LanguageUpdateList::kMaxTranslationBytes) + 1 - large.size(), '\0'));
    QTest::newRow("larger than the limit") << "Language_QOV_fr.qm" << large << true << true;
    // A link on the stick is not a file of the stick: never offered, refused if asked for.
    QTest::newRow("symbolic link") << "Language_QOV_fr.qm" << QByteArray("@link") << false << true;
    // Nor is a pipe, whose opening would wait for a writer for good: nothing to install.
    QTest::newRow("pipe") << "Language_QOV_fr.qm" << QByteArray("@pipe") << false << false;
}

void TestLanguageUpdateList::stickFilesChecked()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(bool, offered);
    QFETCH(bool, refusedWithMessage);
    seed(kFactory);
    std::unique_ptr<qovii::test::PipeWriter> pipe;
    // "@link" and "@pipe" are not file content but tell this test to create a link or a pipe under
    // that name.
    if (content == "@link") {
        // The link leads to a good translation outside the stick, so the refusal cannot come from
        // its content.
        QVERIFY(m_root->writeFile(QStringLiteral("/elsewhere/x.qm"), qm("en")));
        QDir().mkpath(m_root->path(QStringLiteral("/media/usb0p0")));
        QVERIFY(QFile::link(m_root->path(QStringLiteral("/elsewhere/x.qm")),
                            m_root->path(QStringLiteral("/media/usb0p0/") + fileName)));
    } else if (content == "@pipe") {
        QDir().mkpath(m_root->path(QStringLiteral("/media/usb0p0")));
        // Kept until the test ends, so that the check after the installation can still ask whether
        // the pipe was opened.
        pipe = std::make_unique<qovii::test::PipeWriter>(m_root->path(QStringLiteral("/media/usb0p0/") + fileName), qm("fr"));
        QVERIFY(pipe->made());
    } else {
        QVERIFY(m_root->writeFile(QStringLiteral("/media/usb0p0/") + fileName, content));
    }
    auto list = make();
    // The search leaves these two files out and so sets no code, and the installation would have
    // nothing to ask for. This call returns false but leaves "fr" behind, which makes the
    // installation meet the link or the pipe itself.
    if (content.startsWith('@'))
        QVERIFY(!list->checkNewLanguage(QFileInfo(QStringLiteral("/x/Language_QOV_fr.qm.link")))); // sets the code to fr
    // Read after make(), because the constructor creates this file.
    const QByteArray before = m_root->readFile(kUserList);
    QSignalSpy offer(list.get(), &LanguageUpdateList::loadUpdateNewLanguageScreen);
    QSignalSpy popUps(list.get(), &LanguageUpdateList::signalPopUpMessage);
    list->findNewLanguage();
    QCOMPARE(offer.size(), offered ? 1 : 0);
    list->startInstalationOfNewLaguage();
    if (pipe)
        QVERIFY(!pipe->opened());
    QCOMPARE(popUps.size(), refusedWithMessage ? 1 : 0);
    if (refusedWithMessage)
        QCOMPARE(popUps.at(0).at(1).value<MessageType>(), managers::Error);
    QCOMPARE(m_root->readFile(kUserList), before);
    // A refused file leaves no copy behind, not even a partial one whose name starts the same way.
    QCOMPARE(QDir(m_root->path(QStringLiteral("/mnt/mntuser/config")))
                 .entryList({QStringLiteral("Language_QOV_*")}, QDir::Files),
             QStringList());
    QCOMPARE(list->items().size(), 2);
}

void TestLanguageUpdateList::unreadableUserListIsNotReplaced()
{
    seed(kFactory);
    auto list = make();
    const QByteArray broken = "{\"languageName\":[\"Deutsch\",";
    // Broken after the start, so the list in memory is good and the damage is met only when the
    // file is read again for the new entry.
    QVERIFY(m_root->writeFile(kUserList, broken));
    QVERIFY(m_root->writeFile(QStringLiteral("/media/usb0p0/Language_QOV_fr.qm"), qm("en")));
    // Reports failure and leaves the file alone. Writing a fresh list over it would lose the
    // entries the user had.
    QVERIFY(!list->writeNewLanguageToJson(QStringLiteral("fr")));
    QCOMPARE(m_root->readFile(kUserList), broken);
    list->findNewLanguage();
    list->startInstalationOfNewLaguage();
    QCOMPARE(m_root->readFile(kUserList), broken);
    // The copied translation does not stay behind, so a later attempt can start afresh.
    QVERIFY(!QFile::exists(m_root->path(QStringLiteral("/mnt/mntuser/config/Language_QOV_fr.qm"))));
}

void TestLanguageUpdateList::installCutAtEveryCall_data()
{
    // Decides whether the start of the list, which makes the folder and copies the factory list,
    // is cut as well.
    QTest::addColumn<bool>("fresh");
    QTest::newRow("into the configuration folder") << false;
    // The list is the first to make the folder: its start copies the factory list into it.
    QTest::newRow("into a configuration folder not made yet") << true;
}

// The installation of a language from the stick, cut by a power cut at every file call: at the
// next start the language is listed with its translation whole, or, before the installation was
// announced, not listed and installed by the next attempt; the list keeps its languages.
void TestLanguageUpdateList::installCutAtEveryCall()
{
    QFETCH(bool, fresh);
    seed(kFactory, "0");
    const QString config = m_root->path(QStringLiteral("/mnt/mntuser/config"));
    std::vector<std::string> watched{config.toStdString()};
    if (fresh) {
        QVERIFY(QDir(config).removeRecursively());
        // Creating the configuration folder is a change in its parent, so the parent has to be
        // watched too, and it comes first.
        watched.insert(watched.begin(), QFileInfo(config).absolutePath().toStdString());
    }
    CrashStates cuts(watched);
    const QByteArray translation = qm("en");
    // The stick lies outside the watched folders, so its file is whole in each crash state and a
    // second attempt can read it.
    QVERIFY(m_root->writeFile(QStringLiteral("/media/usb0p0/Language_QOV_fr.qm"), translation));
    const QString all = QStringLiteral("0:Deutsch;1:English;2:fr;");
    {
        std::unique_ptr<LanguageUpdateList> list;
        // Held open, the old list keeps its inode number: the record knows files by it.
        QFile oldList(m_root->path(kUserList));
        // Shared by both rows. The signal is connected in here because in the fresh row the list
        // does not exist before the recording starts.
        const auto install = [&] {
            list->findNewLanguage();
            QCOMPARE(list->newLanguageCode(), QStringLiteral("fr"));
            connect(list.get(), &LanguageUpdateList::signalPopUpMessage, this, [&cuts](const QString &message) {
                if (message == QLatin1String("Sprachdatei wurde erfolgreich installiert"))
                    cuts.answered();
            });
            list->startInstalationOfNewLaguage();
        };
        if (fresh) {
            // The start belongs to the recording here, so cuts also fall between making the
            // folder, copying the list and installing.
            cuts.record([&] {
                list = make();
                install();
            });
        } else {
            // The start is left out of the recording: the cuts fall into the installation alone.
            list = make();
            QVERIFY(oldList.open(QIODevice::ReadOnly));
            cuts.record(install);
        }
        QCOMPARE(list->languageListText(), all);

        // Runs once for each crash state. answers is the number of success messages sent before
        // the cut, and an empty string means the state is good.
        const QStringList failures = cuts.judge([&](int answers) {
            // Clears temporary files that the cut left in the folder before the list starts on it.
            util::FileUtils::removeStaleTemporaries(config.toStdString(), {}, true);
            auto next = make();
            QString state = next->languageListText();
            // A second attempt is allowed only while no success was announced. After the message,
            // a missing language is a failure and falls through to the report below.
            if (state != all && answers == 0) {
                // Not installed: the next attempt installs it.
                next->findNewLanguage();
                next->startInstalationOfNewLaguage();
                state = QStringLiteral("again: ") + next->languageListText();
            }
            const QByteArray installed = m_root->readFile(QStringLiteral("/mnt/mntuser/config/Language_QOV_fr.qm"));
            // Both are needed: a listed language with a cut translation fails, and so does a whole
            // translation that is not listed.
            if (next->languageListText() == all && installed == translation)
                return QString();
            return QStringLiteral("%1, the translation of %2 bytes").arg(state).arg(installed.size());
        });
        qInfo("%d cut points, %d distinct crash states", cuts.points(), cuts.trials());
        QVERIFY2(failures.isEmpty(), qPrintable(CrashStates::told(failures, cuts.trials())));
    }
}

void TestLanguageUpdateList::model()
{
    seed(kFactory);
    auto list = make();
    LanguageUpdateModel model;
    // Without a list the model is empty and answers with an invalid value instead of reaching for
    // a list.
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.data(model.index(0), LanguageUpdateModel::LanguageNameRole).isValid());
    model.setList(list.get());
    QCOMPARE(model.rowCount(), 2);
    // The roles are numbered from 0, not from Qt::UserRole; the checks below use these plain
    // numbers.
    QCOMPARE(model.roleNames().value(0), QByteArray("languageName"));
    QCOMPARE(model.roleNames().value(1), QByteArray("isSelected"));
    QCOMPARE(model.data(model.index(0), 0).toString(), QStringLiteral("Deutsch"));
    QCOMPARE(model.data(model.index(1), 1).toBool(), true);
    QVERIFY(!model.data(model.index(1), 7).isValid());
    QVERIFY(model.flags(model.index(0)) & Qt::ItemIsEditable);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The value passed is false, yet the row becomes selected: writing the role means choosing
    // this row, and the row chosen before loses its mark.
    QVERIFY(model.setData(model.index(0), false, LanguageUpdateModel::IsSelectedRole));
    QCOMPARE(model.data(model.index(0), 1).toBool(), true);
    QCOMPARE(model.data(model.index(1), 1).toBool(), false);
    QCOMPARE(translated(), QStringLiteral("Sprache"));
    QVERIFY(changed.size() >= 1);
    // An installation resets the model and shows the new row.
    QVERIFY(m_root->writeFile(QStringLiteral("/media/usb0p0/Language_QOV_fr.qm"), qm("en")));
    // Watches the model's own signal, so the reset has to travel from the list through the model.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    list->findNewLanguage();
    list->startInstalationOfNewLaguage();
    QCOMPARE(reset.size(), 1);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.data(model.index(2), 0).toString(), QStringLiteral("fr"));
    // The list is destroyed before the model, which must then show no rows rather than use the
    // deleted list.
    list.reset();
    QCOMPARE(model.rowCount(), 0);
}

// A core application is enough for translations and item models, so the test needs no display.
QTEST_GUILESS_MAIN(TestLanguageUpdateList)
#include "tst_languageupdatelist.moc"
