/*
 * Runs the file helpers against a real file system. Each test and each table row gets a fresh
 * temporary folder from init, sets up files and links there, calls a helper and looks at the
 * result, mainly through plain Qt or POSIX calls. Failures are provoked with a file size limit,
 * /dev/full, a pipe, recorded crash states, and hooks that make the file calls answer like a
 * poorer file system. Limits, hooks and observers act on the whole process, so a test has to take
 * them back. Many tests also compare the folder's listing, which shows a temporary file left
 * behind.
 */
#include "CrashStates.h"
#include "Util/Common/FileCalls.h"
#include "Util/Common/FileUtils.h"

#include <QImage>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <regex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fu = util::FileUtils;

namespace {

// Makes missing parent folders, so a test can name nested files at once. True only if the whole
// content was accepted. A link at the path is followed, unlike in the helpers that replace a file.
bool put(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

// An unreadable path gives a marker and not an empty array, so a file that is gone cannot pass for
// an empty one.
QByteArray get(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

std::string s(const QString &path)
{
    return path.toStdString();
}

// lstat looks at the link itself, so this is true for a dangling link too, for which QFile::exists
// says no.
bool isLinkAt(const QString &path)
{
    struct stat st {};
    return lstat(path.toLocal8Bit().constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// readlink adds no closing zero, hence the cut to n bytes. The target comes back as it was stored,
// not resolved.
QByteArray linkText(const QString &path)
{
    QByteArray buffer(4096, '\0');
    const ssize_t n = readlink(path.toLocal8Bit().constData(), buffer.data(), size_t(buffer.size()));
    return n < 0 ? QByteArray("<no link>") : buffer.left(int(n));
}

// Permission bits only, to compare with octal constants. Follows links; -1 matches no mode and
// stands for a failed stat.
int modeOf(const QString &path)
{
    struct stat st {};
    return stat(path.toLocal8Bit().constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Makes writes beyond `bytes` into any regular file fail (EFBIG), as a full disk would, without
// mounting anything.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // The limit and the handler belong to the process, so the old ones are kept for the
        // destructor; without that, later tests could not write larger files.
        getrlimit(RLIMIT_FSIZE, &m_old);
        // A write beyond the limit raises SIGXFSZ, which ends the process by default. Ignored, the
        // write returns an error that the helper can handle.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        // Only the soft limit goes down. A lowered hard limit could not be raised again without
        // privileges.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back before the handler, so at no moment does the low limit meet the default
    // signal action.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// Names in a folder, sorted, so leftovers such as temporary files show.
QStringList namesIn(const QString &dir)
{
    // Hidden is needed because an upload's temporary begins with a dot, System because Qt lists a
    // dangling link only with it.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

} // namespace

Q_DECLARE_METATYPE(util::FileUtils::RenameSupport)
Q_DECLARE_METATYPE(util::FileCalls::Mode)

class TestFileUtils : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void pathKinds_data();
    void pathKinds();
    void changeTime();
    void readRange_data();
    void readRange();
    void readAllStaysInsideBuffer();
    void writeAndRead();
    void writeFailureKeepsOldContent();
    void writesReachTheDiskBeforeTheName();
    void crashStatesTellARemovedFileFromANewOne();
    void temporaryNames_data();
    void temporaryNames();
    void staleTemporariesAreRemoved();
    void folderUpload();
    void folderUploadTakesOnlyItsOwnFile_data();
    void folderUploadTakesOnlyItsOwnFile();
    void writeFileAt();
    void writesReplaceALinkAtTheName_data();
    void writesReplaceALinkAtTheName();
    void makeDirs_data();
    void makeDirs();
    void pathPieces_data();
    void pathPieces();
    void listDirectory();
    void copy_data();
    void copy();
    void copyTreeKeepsLinksAsLinks();
    void copyIntoItselfFails();
    void copyFailureLeavesNoPartialFile();
    void moveFile_data();
    void moveFile();
    void moveOntoFullDeviceKeepsSource();
    void moveOntoPipeWritesIntoIt();
    void moveAcrossFileSystems();
    void moveDirectory();
    void renameNeverReplaces_data();
    void renameNeverReplaces();
    void plainRenameLooksAtTheNameAgain_data();
    void plainRenameLooksAtTheNameAgain();
    void renameToANameTheFileSystemRefusesKeepsTheFile_data();
    void renameToANameTheFileSystemRefusesKeepsTheFile();
    void removeAndClear_data();
    void removeAndClear();
    void convertImage();
    void convertImageFailures_data();
    void convertImageFailures();

private:
    // Replaced by init, which deletes the former folder with its content.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString p(const QString &relative) const { return m_dir->path() + "/" + relative; }
};

// Qt Test calls init before each slot and also before each table row, so no row sees the files of
// another.
void TestFileUtils::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestFileUtils::pathKinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("isFile");
    QTest::addColumn<bool>("isDirectory");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<qulonglong>("size");
    QTest::newRow("file") << "file" << true << false << true << qulonglong(5);
    QTest::newRow("directory") << "dir" << false << true << true << qulonglong(0);
    QTest::newRow("missing") << "missing" << false << false << false << qulonglong(0);
    // A pipe and a device are present on the disk, yet exists denies them: only regular files and
    // folders count, reached directly or through a link.
    QTest::newRow("pipe") << "fifo" << false << false << false << qulonglong(0);
    QTest::newRow("device") << "device" << false << false << false << qulonglong(0);
    QTest::newRow("link to file") << "linkfile" << true << false << true << qulonglong(5);
    QTest::newRow("link to directory") << "linkdir" << false << true << true << qulonglong(0);
    QTest::newRow("dangling link") << "dangling" << false << false << false << qulonglong(0);
}

void TestFileUtils::pathKinds()
{
    QFETCH(QString, kind);
    QFETCH(bool, isFile);
    QFETCH(bool, isDirectory);
    QFETCH(bool, exists);
    QFETCH(qulonglong, size);
    QVERIFY(put(p("file"), "12345"));
    QVERIFY(QDir().mkpath(p("dir")));
    QCOMPARE(mkfifo(p("fifo").toLocal8Bit().constData(), 0600), 0);
    QVERIFY(QFile::link(p("file"), p("linkfile")));
    QVERIFY(QFile::link(p("dir"), p("linkdir")));
    QVERIFY(QFile::link(p("nowhere"), p("dangling")));
    // Making a device node needs privileges, so this row takes one from the system.
    const std::string path = kind == "device" ? std::string("/dev/null") : s(p(kind));
    QCOMPARE(fu::isFile(path), isFile);
    QCOMPARE(fu::isDirectory(path), isDirectory);
    QCOMPARE(fu::exists(path), exists);
    // The size of a folder differs between file systems, so the table's 0 is not used for it.
    if (!isDirectory)
        QCOMPARE(qulonglong(fu::fileSize(path)), size);
    else
        QVERIFY(fu::fileSize(path) > 0); // a directory's status size
}

void TestFileUtils::changeTime()
{
    QVERIFY(put(p("f"), "x"));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A minute leaves room for slow machines and coarse time stamps, but still shows that the unit
    // is milliseconds: seconds would be far off.
    QVERIFY(qAbs(qint64(fu::changeTime(s(p("f")))) - now) < 60000);
    QCOMPARE(fu::changeTime(s(p("missing"))), int64_t(0));
}

void TestFileUtils::readRange_data()
{
    QTest::addColumn<qulonglong>("offset");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("expected"); // what was read
    QTest::newRow("middle") << qulonglong(2) << 3 << QByteArray("234");
    QTest::newRow("whole") << qulonglong(0) << 10 << QByteArray("0123456789");
    QTest::newRow("past the end") << qulonglong(8) << 5 << QByteArray("89");
    QTest::newRow("beyond the end") << qulonglong(20) << 4 << QByteArray();
    QTest::newRow("nothing") << qulonglong(3) << 0 << QByteArray();
}

void TestFileUtils::readRange()
{
    QFETCH(qulonglong, offset);
    QFETCH(int, length);
    QFETCH(QByteArray, expected);
    QVERIFY(put(p("data"), "0123456789"));

    // Allocated here: the bytes beyond what was read are zeros, never left over memory.
    uint8_t *buffer = nullptr;
    // A null pointer asks for a new buffer of the given length, which the caller has to free with
    // delete[].
    const size_t n = fu::readRange(s(p("data")), offset, buffer, size_t(length));
    QCOMPARE(int(n), expected.size());
    // Also holds for length 0 and for an offset beyond the end: a buffer comes back even when
    // nothing was read.
    QVERIFY(buffer != nullptr);
    // Offset 8 with length 5 on ten bytes reads "89", so the buffer must hold these two and three
    // zeros.
    QCOMPARE(QByteArray(reinterpret_cast<char *>(buffer), length),
             expected + QByteArray(length - expected.size(), '\0'));
    delete[] buffer;

    // The caller's buffer: nothing beyond the count read is touched.
    std::vector<uint8_t> own(size_t(length) + 4, 0xEE);
    // The pointer is passed as a variable the helper can set, so it is checked to come back
    // unchanged. The four spare bytes of 0xEE reveal a write beyond the length.
    uint8_t *ownPointer = own.data();
    QCOMPARE(int(fu::readRange(s(p("data")), offset, ownPointer, size_t(length))), expected.size());
    QCOMPARE(ownPointer, own.data());
    QCOMPARE(QByteArray(reinterpret_cast<char *>(own.data()), expected.size()), expected);
    for (size_t i = size_t(expected.size()); i < own.size(); ++i)
        QCOMPARE(int(own[i]), 0xEE);
}

void TestFileUtils::readAllStaysInsideBuffer()
{
    QVERIFY(put(p("data"), "0123456789"));
    uint8_t *buffer = nullptr;
    QCOMPARE(fu::readAll(s(p("data")), buffer), size_t(10));
    QCOMPARE(QByteArray(reinterpret_cast<char *>(buffer), 10), QByteArray("0123456789"));
    delete[] buffer;

    std::vector<uint8_t> small(8, 0xEE);
    uint8_t *pointer = small.data();
    // The capacity wins over the file size: four of ten bytes are read, and the count says four.
    QCOMPARE(fu::readAll(s(p("data")), pointer, 4), size_t(4));
    QCOMPARE(QByteArray(reinterpret_cast<char *>(small.data()), 8), QByteArray("0123\xee\xee\xee\xee"));
    // Without a capacity nothing is written into a caller's buffer.
    QCOMPARE(fu::readAll(s(p("data")), pointer), size_t(0));
    QCOMPARE(int(small[4]), 0xEE);

    uint8_t *none = nullptr;
    QCOMPARE(fu::readAll(s(p("missing")), none), size_t(0));
    // A file that cannot be read leaves the pointer null, so there is nothing to free.
    QVERIFY(none == nullptr);
    QVERIFY(put(p("empty"), ""));
    QCOMPARE(fu::readAll(s(p("empty")), none), size_t(0));
    // delete[] accepts null, so this is right whether or not the empty file led to an allocation.
    delete[] none;
}

void TestFileUtils::writeAndRead()
{
    QVERIFY(fu::writeText(s(p("t.txt")), "hello\nworld"));
    QCOMPARE(QString::fromStdString(fu::readText(s(p("t.txt")))), QString("hello\nworld"));
    const uint8_t bytes[] = {0, 1, 2, 0xff};
    QVERIFY(fu::writeFile(s(p("t.txt")), bytes, 4)); // replaces, not appends
    // The length is given because the content starts with a zero byte, where a plain string
    // constructor would stop.
    QCOMPARE(get(p("t.txt")), QByteArray("\x00\x01\x02\xff", 4));
    QCOMPARE(namesIn(m_dir->path()), QStringList{"t.txt"}); // no temporary file left

    // The permissions of a replaced file stay.
    QCOMPARE(chmod(p("t.txt").toLocal8Bit().constData(), 0604), 0);
    QVERIFY(fu::writeText(s(p("t.txt")), "again"));
    // 0604 is not what a new file gets under the usual masks, so it can only come from the file
    // that was replaced.
    QCOMPARE(modeOf(p("t.txt")), 0604);

    QCOMPARE(fu::readText(s(p("missing"))), std::string());
    // Missing parent folders make writeText fail; copy and move create them.
    QVERIFY(!fu::writeText(s(p("no/such/folder/t.txt")), "x"));
    QVERIFY(!fu::writeText("/dev/full", "x")); // a device is written in place, and it is full
}

void TestFileUtils::writeFailureKeepsOldContent()
{
    QVERIFY(put(p("keep.txt"), "old content"));
    {
        // The scope ends the limit before the checks. With 4096 of 10000 bytes allowed, the write
        // breaks off after it has begun, and both the old content and a clean listing must remain.
        FileSizeLimit limit(4096);
        QVERIFY(!fu::writeFile(s(p("keep.txt")),
                               reinterpret_cast<const uint8_t *>(QByteArray(10000, 'n').constData()),
                               10000));
    }
    QCOMPARE(get(p("keep.txt")), QByteArray("old content"));
    QCOMPARE(namesIn(m_dir->path()), QStringList{"keep.txt"});
}

// A replaced file, cut at every file call: the old content or the new, never an empty file,
// and the new once written; a temporary a cut leaves is one the start removes.
void TestFileUtils::writesReachTheDiskBeforeTheName()
{
    // Resolved first, so the folder handed to CrashStates and the one in the calls have the same
    // spelling even if the temporary path contains a link.
    const QString folder = QFileInfo(m_dir->path()).canonicalFilePath();
    QVERIFY(fu::writeText(s(folder + "/d.txt"), "old"));
    CrashStates cuts({s(folder)});
    bool written = false;
    cuts.record([&] {
        written = fu::writeText(s(folder + "/d.txt"), "durable");
        // Marks the point at which the caller has been told of success. From here on a cut may no
        // longer bring back the old content.
        cuts.answered();
    });
    QVERIFY(written);
    const QStringList failures = cuts.judge([&](int answers) {
        // Each state is cleaned as at a program start before it is looked at. A temporary that
        // this does not recognise stays in the listing and counts as a failure.
        fu::removeStaleTemporaries(s(folder));
        const QByteArray content = get(folder + "/d.txt");
        // With answers at 0 the cut came before success was reported, so old or new content is
        // right; afterwards only the new one. An empty text means the state is fine, any other
        // text describes the failure.
        return namesIn(folder) == QStringList{"d.txt"} && (content == "durable" || (answers == 0 && content == "old"))
                   ? QString()
                   : namesIn(folder).join(' ') + ": " + QString::fromLatin1(content);
    });
    QVERIFY2(failures.isEmpty(), qPrintable(CrashStates::told(failures, cuts.trials())));
    // A sync that cannot be done must say so, or a writer would report success too early.
    QVERIFY(!fu::syncFile(-1));
    QVERIFY(!fu::syncFolder(s(folder + "/missing")));
}

// A disk file system (ext4) gives a removed file's number to the next new file at once: the crash
// mode, which knows files by number, must still tell the two apart. A file removed without its folder's sync stays
// after a cut with its own bytes, never those of the new file synced after it.
void TestFileUtils::crashStatesTellARemovedFileFromANewOne()
{
    QTemporaryDir disk;
    QVERIFY(disk.isValid());
    const QString folder = QFileInfo(disk.path()).canonicalFilePath();
    QVERIFY(fu::writeText(s(folder + "/a.txt"), "old"));
    // Settles the name a.txt on the disk, so that its removal is the first change a cut can undo.
    QVERIFY(fu::syncFolder(s(folder)));
    CrashStates cuts({s(folder)});
    cuts.record([&] {
        namespace fc = util::FileCalls;
        // The raw calls leave out the folder's sync on purpose: only the content of b.txt is
        // synced, so either change of name may be missing after a cut.
        fc::unlink(AT_FDCWD, s(folder + "/a.txt"));
        const int fd = fc::open(AT_FDCWD, s(folder + "/b.txt"), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(fc::write(fd, "new", 3), ssize_t(3));
        QCOMPARE(fc::fsync(fd), 0);
        fc::close(fd);
    });
    const QStringList failures = cuts.judge([&](int) {
        const QByteArray a = get(folder + "/a.txt");
        const QByteArray b = get(folder + "/b.txt");
        const bool aFine = !QFileInfo::exists(folder + "/a.txt") || a == "old";
        // b.txt may be absent, empty or complete, depending on the cut. The bytes "old" in it
        // would mean that the two files were mixed up.
        const bool bFine = !QFileInfo::exists(folder + "/b.txt") || b == "new" || b.isEmpty();
        return aFine && bFine ? QString() : namesIn(folder).join(' ') + ": a " + a + ", b " + b;
    });
    QVERIFY2(failures.isEmpty(), qPrintable(CrashStates::told(failures, cuts.trials())));
}

void TestFileUtils::temporaryNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written"); // the file a write's temporary replaces
    QTest::addColumn<QString>("uploaded"); // the file an upload's temporary replaces
    QTest::addColumn<bool>("temporary");
    // A write's temporary is the file name plus .tmp, digits, an underscore and digits. An
    // upload's has a leading dot and .upload in place of .tmp.
    QTest::newRow("write") << "a.json.tmp123_4" << "a.json" << "" << true;
    QTest::newRow("write, short") << "a.tmp1_0" << "a" << "" << true;
    QTest::newRow("upload") << ".logo.png.upload77_0" << "" << "logo.png" << true;
    // Only the last suffix comes off, so a temporary of a temporary leads to the inner name and
    // not to a.
    QTest::newRow("write of a temporary's name") << "a.tmp1_2.tmp3_4" << "a.tmp1_2" << "" << true;
    QTest::newRow("upload of a dotted name") << "..a.upload5_6" << "" << ".a" << true;
    // A save's file is known by the measurement ending before .tmp. It counts as temporary, but
    // both target functions give an empty name for it.
    QTest::newRow("save") << "REC_1.dwco.tmp" << "" << "" << true;
    QTest::newRow("save of an index") << "REC_1.dwco.preview.index.tmp" << "" << "" << true;
    // A FAT stick holds each of these as the program's own file: letter case does not count.
    QTest::newRow("write, upper case") << "A.JSON.TMP123_4" << "A.JSON" << "" << true;
    QTest::newRow("upload, mixed case") << ".Logo.png.UpLoad77_0" << "" << "Logo.png" << true;
    QTest::newRow("save, upper case") << "REC_1.DWCO.TMP" << "" << "" << true;
    QTest::newRow("save of an index, mixed case") << "REC_1.dwco.Preview.Index.Tmp" << "" << "" << true;
    // The steps of a recording's placing, delete and rename, and a rename mark's temporary.
    QTest::newRow("placing") << ".REC_1.dwco.placing" << "" << "" << true;
    QTest::newRow("renaming") << ".REC_1.dwco.renaming" << "" << "" << true;
    // Both rules meet here: the write rule gives the mark as target, and the mark is itself a
    // temporary name.
    QTest::newRow("rename mark's temporary") << ".REC_1.dwco.renaming.tmp12_3" << ".REC_1.dwco.renaming" << ""
                                             << true;
    QTest::newRow("replaced preview index") << ".REC_1.dwco.preview.index.replaced" << "" << "" << true;
    QTest::newRow("deleting, upper case") << ".REC_1.DWCO.DELETING" << "" << "" << true;
    // Near misses of the step names: the leading dot is lacking, the ending is not a
    // measurement's, no name stands before the ending, or more text follows the step.
    for (const char *other : {"REC.dwco.placing", ".notes.txt.placing", ".placing", "..placing", ".dwco.deleting",
                              ".REC.dwco.placing.txt"})
        QTest::newRow(other) << other << "" << "" << false;
    // Near misses of the other kinds: a number is lacking or followed by letters, the name before
    // the suffix is empty, or a plain .tmp belongs to a file that is no measurement. Such names
    // may be the user's own files.
    for (const char *other : {"a.tmp", "a.tmp12", "a.tmp_3", "a.tmp1_2x", ".tmp1_2", "a.tmp-XXXXXX",
                              "a.upload1_2", ".a.upload", ".a.upload1_", "..upload1_2", ".a.upload1__2", ".upload1_2", "notes.tmp",
                              ".dwco.tmp", "a.dwco.tmp.txt", "a.csv.tmp", "x.dwct"})
        QTest::newRow(other) << other << "" << "" << false;
}

void TestFileUtils::temporaryNames()
{
    QFETCH(QString, name);
    QFETCH(QString, written);
    QFETCH(QString, uploaded);
    QFETCH(bool, temporary);
    QCOMPARE(QString::fromStdString(fu::temporaryTarget(s(name))), written);
    QCOMPARE(QString::fromStdString(fu::uploadTarget(s(name))), uploaded);
    QCOMPARE(fu::isTemporaryName(s(name)), temporary);
    // The names the writers make are known as theirs, each a new one.
    QCOMPARE(fu::temporaryTarget(fu::temporaryName("d.txt")), std::string("d.txt"));
    QCOMPARE(fu::uploadTarget(fu::uploadName("d.txt")), std::string("d.txt"));
    // The dot goes before the last path element, so the temporary lies in the same folder as its
    // file. A rename there stays within one file system.
    QCOMPARE(fu::uploadName("/x/y/d.txt").substr(0, 7), std::string("/x/y/.d"));
    // Two writers of the same file must not share a temporary, so the same argument gives a new
    // name each time.
    QVERIFY(fu::temporaryName("d.txt") != fu::temporaryName("d.txt"));
    // Starts with another value than the expected one, so the check below fails if the step is
    // never stored.
    fu::FamilyStep step = fu::FamilyStep::Placing;
    QCOMPARE(fu::familyStepTarget(fu::familyStepName("R.dwco.index", fu::FamilyStep::Deleting), &step),
             std::string("R.dwco.index"));
    QVERIFY(step == fu::FamilyStep::Deleting);
    QCOMPARE(fu::familyStepName("/x/R.dwco", fu::FamilyStep::Replaced), std::string("/x/.R.dwco.replaced"));
}

// What a cut write leaves goes; the user's files stay, also those named like a temporary but
// not of a kind written there, and nothing is followed through a link.
void TestFileUtils::staleTemporariesAreRemoved()
{
    // Lies beyond the cleaned folder and can be reached only through links. Its file is named like
    // a temporary, so a clean-up that followed a link would remove it.
    QTemporaryDir outside;
    QVERIFY(put(outside.path() + "/x.dwct.tmp1_2", "outside"));
    // The first four lie directly in the folder and the last two below it. With the link
    // j.dwct.tmp2_2 added further down, the pass without subfolders removes five.
    const QStringList stale{"a.dwct.tmp1_2", ".b.txt.upload3_4", "k.dwct.TMP1_2", ".L.TXT.UPLOAD3_4",
                            "sub/c.dwct.tmp5_6", "sub/deep/.d.upload7_8"};
    // e.txt.tmp1_2 is a temporary by its name, but its target is not a template; f.tmp and
    // sub/g.dwct.tmp lack the numbers.
    const QStringList kept{"keep.dwct", "e.txt.tmp1_2", "f.tmp", "sub/g.dwct.tmp", "sub/deep/h.dwct"};
    for (const QString &name : stale + kept)
        QVERIFY(put(p(name), "x"));
    // A folder named like a temporary has to stay, as only files and links are removed.
    QVERIFY(QDir().mkpath(p("i.dwct.tmp9_9")));
    QVERIFY(QFile::link(outside.path(), p("link")));
    QVERIFY(QFile::link(outside.path() + "/x.dwct.tmp1_2", p("j.dwct.tmp2_2")));
    // The filter sees the name of the file a write's temporary stands for: k.dwct for
    // k.dwct.TMP1_2. Uploads do not depend on it, since .b.txt.upload3_4 goes as well.
    const auto templates = [](const std::string &file) { return QString::fromStdString(file).endsWith(".dwct"); };

    // Without subfolders only the folder's own.
    QCOMPARE(fu::removeStaleTemporaries(s(m_dir->path()), templates), size_t(5));
    for (const QString &name : stale.mid(0, 4))
        QVERIFY2(!QFile::exists(p(name)), qPrintable(name));
    QVERIFY(!isLinkAt(p("j.dwct.tmp2_2"))); // the link went, not what it pointed to
    QVERIFY(QFile::exists(p("sub/c.dwct.tmp5_6")));
    // Five are gone already, so only the two below sub are counted now. The linked folder is not
    // entered, although subfolders are.
    QCOMPARE(fu::removeStaleTemporaries(s(m_dir->path()), templates, true), size_t(2));
    for (const QString &name : kept)
        QVERIFY2(QFile::exists(p(name)), qPrintable(name));
    QVERIFY(QFileInfo(p("i.dwct.tmp9_9")).isDir());
    QCOMPARE(namesIn(outside.path()), QStringList{"x.dwct.tmp1_2"});
    // Any file's, when the folder is the program's own.
    QCOMPARE(fu::removeStaleTemporaries(s(m_dir->path())), size_t(1));
    // Only the filter had kept this one. f.tmp stays even without a filter, as the count of 1
    // shows.
    QVERIFY(!QFile::exists(p("e.txt.tmp1_2")));
    // A folder that does not exist is nothing to do, not an error.
    QCOMPARE(fu::removeStaleTemporaries(s(p("missing")), {}, true), size_t(0));

    // The older helper takes any predicate.
    QVERIFY(put(p("y.tmp3_4"), "x"));
    // The folder i.dwct.tmp9_9 satisfies the predicate too; the count of 1 shows that folders are
    // passed over.
    QCOMPARE(fu::removeFiles(s(m_dir->path()), [](const std::string &name) { return !fu::temporaryTarget(name).empty(); }),
             size_t(1));
}

// A file of an open folder replaced through an upload: nothing shows under the file's name
// before commit(), a dropped one leaves nothing, and a link at the name is replaced, never
// written through.
void TestFileUtils::folderUpload()
{
    QTemporaryDir outside;
    QVERIFY(put(p("f.txt"), "old"));
    QVERIFY(::chmod(p("f.txt").toLocal8Bit().constData(), 0640) == 0);
    // A descriptor stays with the folder it was opened on, even if another folder later takes over
    // the path.
    const int folder = ::open(m_dir->path().toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(folder >= 0);
    {
        fu::FolderUpload upload;
        QVERIFY(upload.start(folder, "f.txt"));
        QVERIFY(fu::writeAt(upload.descriptor(), 0, reinterpret_cast<const uint8_t *>("new"), 3));
        const QStringList during = namesIn(m_dir->path());
        QCOMPARE(during.size(), 2);
        QVERIFY(during.contains("f.txt"));
        // One of the two names is f.txt. The other must lead back to f.txt by the upload rule, or
        // the clean-up at the start would not know it after a cut.
        QCOMPARE(fu::uploadTarget(s(during.at(during.at(0) == "f.txt" ? 1 : 0))), std::string("f.txt"));
        QCOMPARE(get(p("f.txt")), QByteArray("old"));
        // The open descriptor passes to the caller, who has to close it. The upload is then
        // inactive, and its destructor has nothing left to remove.
        const int fd = upload.commit();
        QVERIFY(fd >= 0);
        ::close(fd);
        QVERIFY(!upload.active());
    }
    QCOMPARE(namesIn(m_dir->path()), QStringList{"f.txt"});
    QCOMPARE(get(p("f.txt")), QByteArray("new"));
    // No mode was given to start, so the new file takes over the one of the file it replaced.
    QCOMPARE(modeOf(p("f.txt")), 0640);
    {
        // Never committed: the destructor at the end of this scope has to remove the temporary.
        fu::FolderUpload upload;
        QVERIFY(upload.start(folder, "f.txt", 0600));
        QVERIFY(fu::writeAt(upload.descriptor(), 0, reinterpret_cast<const uint8_t *>("dropped"), 7));
    }
    QCOMPARE(namesIn(m_dir->path()), QStringList{"f.txt"});
    QCOMPARE(get(p("f.txt")), QByteArray("new"));

    QVERIFY(put(outside.path() + "/target", "outside"));
    QVERIFY(QFile::link(outside.path() + "/target", p("l.txt")));
    fu::FolderUpload upload;
    QVERIFY(upload.start(folder, "l.txt"));
    QVERIFY(fu::writeAt(upload.descriptor(), 0, reinterpret_cast<const uint8_t *>("in"), 2));
    const int fd = upload.commit();
    QVERIFY(fd >= 0);
    ::close(fd);
    QVERIFY(!isLinkAt(p("l.txt")));
    QCOMPARE(get(p("l.txt")), QByteArray("in"));
    QCOMPARE(get(outside.path() + "/target"), QByteArray("outside"));
    QCOMPARE(upload.commit(), -1); // nothing to commit

    // Where the folder lies is asked after the content is on disk (the sync may take long),
    // and a folder no longer in place takes nothing.
    QStringList steps;
    // The observer and the callback write to the same list, so the order of the two steps can be
    // compared.
    fu::setSyncObserver([&steps](const std::string &) { steps << "sync"; });
    // The same object can be started again once a commit or a drop has ended the last upload.
    QVERIFY(upload.start(folder, "f.txt"));
    QVERIFY(fu::writeAt(upload.descriptor(), 0, reinterpret_cast<const uint8_t *>("moved"), 5));
    // Cleared so that the value checked below comes from this commit and not from an earlier call.
    errno = 0;
    QCOMPARE(upload.commit([&steps] {
        steps << "check";
        return false;
    }), -1);
    QCOMPARE(errno, EACCES);
    // The observer refers to the local list steps, so it must be gone before this function ends.
    fu::setSyncObserver({});
    QCOMPARE(steps, (QStringList{"sync", "check"}));
    QVERIFY(!upload.active());
    QCOMPARE(namesIn(m_dir->path()), (QStringList{"f.txt", "l.txt"}));
    QCOMPARE(get(p("f.txt")), QByteArray("new"));
    ::close(folder);
}

void TestFileUtils::folderUploadTakesOnlyItsOwnFile_data()
{
    QTest::addColumn<bool>("commit");
    QTest::newRow("dropped") << false;
    QTest::newRow("committed") << true;
}

// Another file put at the name of an upload's temporary is never removed, nor put in place, by
// the upload: it acts on the file it made, not on a name.
void TestFileUtils::folderUploadTakesOnlyItsOwnFile()
{
    QFETCH(bool, commit);
    const int folder = ::open(m_dir->path().toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(folder >= 0);
    // QVERIFY and QCOMPARE return on failure, so the folder is closed by a guard. Declared before
    // the upload, it is destroyed after it, and the upload's destructor still finds the folder
    // open.
    const auto closeFolder = qScopeGuard([folder] { ::close(folder); });
    fu::FolderUpload upload;
    QVERIFY(upload.start(folder, "g.txt"));
    QVERIFY(fu::writeAt(upload.descriptor(), 0, reinterpret_cast<const uint8_t *>("mine"), 4));
    const QStringList names = namesIn(m_dir->path());
    QCOMPARE(names.size(), 1);
    const QString temporary = p(names.at(0));
    QVERIFY(put(p("other"), "someone else's"));
    // The rename gives the temporary's name to another file. The upload's own file lives on
    // without a name through its open descriptor.
    QVERIFY(::rename(p("other").toLocal8Bit().constData(), temporary.toLocal8Bit().constData()) == 0);
    if (commit) {
        QCOMPARE(upload.commit(), -1);
    } else {
        upload.drop();
    }
    QVERIFY(!upload.active());
    // In both rows the stranger's file stays under the temporary's name, and after a refused
    // commit no g.txt appears.
    QCOMPARE(namesIn(m_dir->path()), QStringList{names.at(0)});
    QCOMPARE(get(temporary), QByteArray("someone else's"));
}

void TestFileUtils::writeFileAt()
{
    const uint8_t ab[] = {'A', 'B'};
    // Only writes into a file that is already there; a wrong path must not leave a new file.
    QVERIFY(!fu::writeFileAt(s(p("missing")), 0, ab, 2));
    QVERIFY(!QFile::exists(p("missing")));

    QVERIFY(put(p("f"), "0123"));
    QVERIFY(fu::writeFileAt(s(p("f")), 1, ab, 2));
    QCOMPARE(get(p("f")), QByteArray("0AB3"));
    // The file ends at 4, so writing two bytes at 6 leaves bytes 4 and 5 as zeros and makes the
    // size 8.
    QVERIFY(fu::writeFileAt(s(p("f")), 6, ab, 2));
    QCOMPARE(get(p("f")), QByteArray("0AB3\0\0AB", 8));

    // Never through a link.
    QVERIFY(QFile::link(p("f"), p("link")));
    QVERIFY(!fu::writeFileAt(s(p("link")), 0, ab, 2));
    QCOMPARE(get(p("f")), QByteArray("0AB3\0\0AB", 8));
}

void TestFileUtils::writesReplaceALinkAtTheName_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("writeText") << "writeText" << QByteArray("text");
    QTest::newRow("writeFile") << "writeFile" << QByteArray("\x01\x02", 2);
    QTest::newRow("copy") << "copy" << QByteArray("copied");
    // One pixel as red, green, blue, alpha: 10, 20, 30, 255.
    QTest::newRow("convertImageFile") << "convertImageFile" << QByteArray("\x0a\x14\x1e\xff", 4);
}

// A link at the name, pointing out of the folder, is replaced by the new file; what it points
// to keeps its content.
void TestFileUtils::writesReplaceALinkAtTheName()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, expected);
    QTemporaryDir outside;
    QVERIFY(put(outside.path() + "/victim", "keep"));
    QVERIFY(put(p("dir/source.txt"), "copied"));
    QImage pixel(1, 1, QImage::Format_RGBA8888);
    pixel.setPixelColor(0, 0, QColor(10, 20, 30, 255));
    QVERIFY(pixel.save(p("dir/picture.png"), "PNG"));
    // The first target must keep its content, the second must not come into being through a
    // dangling link. The listing of outside covers both.
    for (const QString &target : {outside.path() + "/victim", outside.path() + "/missing"}) {
        const QString link = p("dir/link");
        // The first round leaves a regular file at the name, and QFile::link does not replace an
        // existing one.
        QFile::remove(link);
        QVERIFY(QFile::link(target, link));
        const uint8_t bytes[] = {1, 2};
        bool ok = false;
        if (operation == "writeText")
            ok = fu::writeText(s(link), "text");
        else if (operation == "writeFile")
            ok = fu::writeFile(s(link), bytes, 2);
        else if (operation == "copy")
            ok = fu::copy(s(p("dir/source.txt")), s(link));
        else
            ok = fu::convertImageFile(s(p("dir/picture.png")), s(link));
        QVERIFY2(ok, qPrintable(target));
        QVERIFY(!isLinkAt(link));
        QCOMPARE(get(link), expected);
        QCOMPARE(get(outside.path() + "/victim"), QByteArray("keep"));
        QCOMPARE(namesIn(outside.path()), QStringList{"victim"});
        QCOMPARE(namesIn(p("dir")), (QStringList{"link", "picture.png", "source.txt"}));
    }
}

void TestFileUtils::makeDirs_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("mustBeDirectory"); // empty: nothing to check
    QTest::newRow("missing parents") << "x/y/z" << true << "x/y/z";
    QTest::newRow("trailing slash") << "x/y/" << true << "x/y";
    QTest::newRow("existing") << "x" << true << "x";
    QTest::newRow("regular file") << "file" << false << "";
    // A regular file in the middle of the path makes the call fail and must survive it.
    QTest::newRow("below a file") << "file/sub" << false << "";
}

void TestFileUtils::makeDirs()
{
    QFETCH(QString, path);
    QFETCH(bool, result);
    QFETCH(QString, mustBeDirectory);
    QVERIFY(QDir().mkpath(p("x")));
    QVERIFY(put(p("file"), "f"));
    QCOMPARE(fu::makeDirs(s(p(path))), result);
    if (!mustBeDirectory.isEmpty())
        QVERIFY(QFileInfo(p(mustBeDirectory)).isDir());
    QVERIFY(QFileInfo(p("file")).isFile());
    QVERIFY(!QFileInfo::exists(p("file/sub")));
    QVERIFY(!fu::makeDirs("")); // no exception either

    // The mask can only be read by setting it, so it is set to 0 and put back at once. Only this
    // row makes x/y through makeDirs with a name known here.
    if (path == "x/y/z") {
        const mode_t mask = umask(0);
        umask(mask);
        // New folders ask for 0770, from which the mask takes bits away: a mask of 022 gives 0750.
        QCOMPARE(modeOf(p("x/y")), int(0770 & ~mask));
    }
}

void TestFileUtils::pathPieces_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("parent");
    QTest::newRow("logo.png") << "logo.png" << "png" << "logo.png" << "";
    // The extension is looked for in the whole path, so a dot in a folder's name counts and the
    // slash becomes part of the result.
    QTest::newRow("dotted folder") << "data.old/logo" << "old/logo" << "logo" << "data.old";
    QTest::newRow("no dot") << "logo" << "" << "logo" << "";
    QTest::newRow("trailing slash") << "/a/b/" << "" << "b" << "/a";
    QTest::newRow("absolute") << "/a/b" << "" << "b" << "/a";
    // The parent of a top-level path is empty and not a slash, just as for a name without folders,
    // so the two cannot be told apart by the result.
    QTest::newRow("top") << "/a" << "" << "a" << "";
    QTest::newRow("root") << "/" << "" << "" << "";
    QTest::newRow("slashes") << "///" << "" << "" << "";
    QTest::newRow("empty") << "" << "" << "" << "";
}

void TestFileUtils::pathPieces()
{
    QFETCH(QString, path);
    QFETCH(QString, extension);
    QFETCH(QString, last);
    QFETCH(QString, parent);
    QCOMPARE(QString::fromStdString(fu::fileExtension(s(path))), extension);
    QCOMPARE(QString::fromStdString(fu::lastPathElement(s(path))), last);
    QCOMPARE(QString::fromStdString(fu::parentPath(s(path))), parent);
}

void TestFileUtils::listDirectory()
{
    for (const char *name : {"abc", "xabc", "a", ".hidden"})
        QVERIFY(put(p(QString("d/") + name), "x"));
    // The order of entries in a folder is not defined, so the names are sorted before the
    // comparison.
    auto sorted = [](std::vector<std::string> names) {
        QStringList out;
        for (const auto &n : names)
            out << QString::fromStdString(n);
        out.sort();
        return out;
    };
    // The pattern has to match the whole name: a.* leaves out xabc, and b alone, two lines below,
    // does not find abc.
    QCOMPARE(sorted(fu::listDirectory(s(p("d")), "a.*")), QStringList({"a", "abc"}));
    QCOMPARE(sorted(fu::listDirectory(s(p("d")), ".*")), QStringList({".hidden", "a", "abc", "xabc"}));
    QCOMPARE(sorted(fu::listDirectory(s(p("d")) + "/", "b")), QStringList());
    QVERIFY(fu::listDirectory(s(p("missing")), ".*").empty());
    // A malformed pattern reaches the caller as an exception, whereas a missing folder just gives
    // an empty list.
    QVERIFY_EXCEPTION_THROWN(fu::listDirectory(s(p("d")), "("), std::regex_error);
}

void TestFileUtils::copy_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("expectedFiles"); // relative path=content, after the copy
    QTest::newRow("file to new folder") << "src/a.txt" << "out/new/b.txt" << true
                                        << QStringList{"out/new/b.txt=A"};
    // A destination that is an existing folder receives the source under its own name; any other
    // destination is the name of the copy itself.
    QTest::newRow("file into folder") << "src/a.txt" << "dst" << true
                                      << QStringList{"dst/a.txt=A", "dst/old.txt=O"};
    QTest::newRow("file over file") << "src/a.txt" << "dst/old.txt" << true
                                    << QStringList{"dst/old.txt=A"};
    QTest::newRow("tree to missing") << "src" << "copy" << true
                                     << QStringList{"copy/a.txt=A", "copy/sub/c.txt=C"};
    // The slash at the end does not mean the content alone: the result is dst/src, as without it.
    QTest::newRow("tree into folder") << "src/" << "dst" << true
                                      << QStringList{"dst/src/a.txt=A", "dst/src/sub/c.txt=C",
                                                     "dst/old.txt=O"};
    QTest::newRow("missing source") << "nothing" << "dst" << false << QStringList{"dst/old.txt=O"};
    QTest::newRow("tree onto file") << "src" << "dst/old.txt" << false
                                    << QStringList{"dst/old.txt=O"};
    QTest::newRow("file onto full device") << "src/a.txt" << "/dev/full" << false
                                           << QStringList{"src/a.txt=A"};
}

void TestFileUtils::copy()
{
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QFETCH(bool, result);
    QFETCH(QStringList, expectedFiles);
    QVERIFY(put(p("src/a.txt"), "A"));
    QVERIFY(put(p("src/sub/c.txt"), "C"));
    QVERIFY(put(p("dst/old.txt"), "O"));
    // Device paths are taken as they are, the others lie in the test's folder.
    const QString target = destination.startsWith('/') ? destination : p(destination);
    QCOMPARE(fu::copy(s(p(source)), s(target)), result);
    for (const QString &entry : expectedFiles) {
        const QStringList parts = entry.split('=');
        QCOMPARE(get(p(parts[0])), parts[1].toUtf8());
    }
    // The source is untouched.
    QCOMPARE(get(p("src/a.txt")), QByteArray("A"));
    QCOMPARE(get(p("src/sub/c.txt")), QByteArray("C"));
}

void TestFileUtils::copyTreeKeepsLinksAsLinks()
{
    QVERIFY(put(p("other/secret.txt"), "S"));
    QVERIFY(put(p("src/a.txt"), "A"));
    QVERIFY(QFile::link(p("other"), p("src/to-other")));
    QVERIFY(QFile::link(p("other/secret.txt"), p("src/to-secret")));
    // Stored as a relative target that never existed, so copying must not depend on what a link
    // leads to.
    QVERIFY(QFile::link("gone", p("src/dangling")));

    QVERIFY(fu::copy(s(p("src")), s(p("copy"))));
    QCOMPARE(get(p("copy/a.txt")), QByteArray("A"));
    for (const char *link : {"to-other", "to-secret", "dangling"}) {
        QVERIFY2(isLinkAt(p(QString("copy/") + link)), link);
        // The stored text is the same in both trees, so an absolute link in the copy still leads
        // to the original target.
        QCOMPARE(linkText(p(QString("copy/") + link)), linkText(p(QString("src/") + link)));
    }
    // A top-level link to a folder is copied as the link, not as the tree it points to.
    QVERIFY(fu::copy(s(p("src/to-other")), s(p("linkcopy"))));
    QVERIFY(isLinkAt(p("linkcopy")));
    // A top-level link to a file gives the file's content.
    QVERIFY(fu::copy(s(p("src/to-secret")), s(p("secret-copy.txt"))));
    QVERIFY(!isLinkAt(p("secret-copy.txt")));
    QCOMPARE(get(p("secret-copy.txt")), QByteArray("S"));
}

void TestFileUtils::copyIntoItselfFails()
{
    QVERIFY(put(p("src/a.txt"), "A"));
    // A copy into a folder below the source would meet its own output. It must be refused before
    // inner is made, as the listing shows.
    QVERIFY(!fu::copy(s(p("src")), s(p("src/inner"))));
    // An existing folder as destination means src/src, which again lies inside the source.
    QVERIFY(!fu::copy(s(p("src")), s(p("src"))));
    QCOMPARE(namesIn(p("src")), QStringList{"a.txt"});
    QVERIFY(!fu::move(s(p("src")), s(p("src/inner"))));
    QCOMPARE(get(p("src/a.txt")), QByteArray("A"));
}

void TestFileUtils::copyFailureLeavesNoPartialFile()
{
    QVERIFY(put(p("src/big.bin"), QByteArray(20000, 'b')));
    QVERIFY(put(p("src/small.txt"), "s"));
    QVERIFY(put(p("dst/big.bin"), "previous"));
    {
        // The limit lies between the two files: small.txt passes and big.bin with 20000 bytes does
        // not. The tree copy may therefore fail when part of it is already made.
        FileSizeLimit limit(8192);
        QVERIFY(!fu::copy(s(p("src/big.bin")), s(p("dst"))));
        QVERIFY(!fu::copy(s(p("src")), s(p("tree"))));
    }
    // The failed copy over an existing file must leave the file as it was, with no temporary
    // beside it.
    QCOMPARE(get(p("dst/big.bin")), QByteArray("previous"));
    QCOMPARE(namesIn(p("dst")), QStringList{"big.bin"});
    QVERIFY(!QFileInfo::exists(p("tree"))); // the half-made tree went again
}

void TestFileUtils::moveFile_data()
{
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("landed");
    QTest::newRow("rename") << "b.txt" << "b.txt";
    QTest::newRow("into folder") << "dst" << "dst/a.txt";
    // Missing target folders are made on the way, as copy does.
    QTest::newRow("new folders") << "x/y/c.txt" << "x/y/c.txt";
    QTest::newRow("over file") << "dst/old.txt" << "dst/old.txt";
}

void TestFileUtils::moveFile()
{
    QFETCH(QString, destination);
    QFETCH(QString, landed);
    QVERIFY(put(p("a.txt"), "A"));
    QVERIFY(put(p("dst/old.txt"), "O"));
    QVERIFY(fu::move(s(p("a.txt")), s(p(destination))));
    QVERIFY(!QFileInfo::exists(p("a.txt")));
    QCOMPARE(get(p(landed)), QByteArray("A"));
}

void TestFileUtils::moveOntoFullDeviceKeepsSource()
{
    const QByteArray content(5000, 'k');
    QVERIFY(put(p("keep.bin"), content));
    // The source may go only when its bytes have arrived. /dev/full refuses each write for lack of
    // space, so the move has to fail and keep the source.
    QVERIFY(!fu::move(s(p("keep.bin")), "/dev/full"));
    QCOMPARE(get(p("keep.bin")), content);
    struct stat st {};
    QCOMPARE(stat("/dev/full", &st), 0);
    QVERIFY(S_ISCHR(st.st_mode)); // still the device
}

// A pipe beside the source lies on the same file system, so a plain rename would succeed and
// replace it by the file; the bytes must go through the pipe instead.
void TestFileUtils::moveOntoPipeWritesIntoIt()
{
    const QByteArray content(5000, 'p'); // fits the pipe's buffer: no reader needs to run
    QVERIFY(put(p("data.bin"), content));
    const QByteArray pipe = p("pipe").toLocal8Bit();
    QCOMPARE(mkfifo(pipe.constData(), 0600), 0);
    // Opened for reading first, so that opening it for writing does not wait.
    const int reader = ::open(pipe.constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    // The result is checked only after the reader is closed, because a failed QVERIFY returns at
    // once.
    const bool moved = fu::move(s(p("data.bin")), pipe.toStdString());
    // Twice the expected size, so that surplus bytes would show.
    QByteArray received(2 * content.size(), '\0');
    const ssize_t n = ::read(reader, received.data(), size_t(received.size()));
    ::close(reader);
    QVERIFY(moved);
    struct stat st {};
    QCOMPARE(lstat(pipe.constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode)); // still the pipe
    // A failed read gives -1 and counts as nothing received.
    QCOMPARE(received.left(int(qMax<ssize_t>(n, 0))), content);
    QVERIFY(!QFileInfo::exists(p("data.bin")));
}

void TestFileUtils::moveAcrossFileSystems()
{
    // /dev/shm is a different file system from the temporary folder on most machines.
    struct stat a {}, b {};
    // The device numbers tell whether both paths lie on one file system. Only across two of them
    // does a rename fail, so that the move has to copy and then remove.
    if (stat("/dev/shm", &b) != 0 || stat(m_dir->path().toLocal8Bit().constData(), &a) != 0
        || a.st_dev == b.st_dev || access("/dev/shm", W_OK) != 0)
        QSKIP("no second writable file system");
    QTemporaryDir other(QStringLiteral("/dev/shm/fileutils-XXXXXX"));
    QVERIFY(other.isValid());
    const QByteArray content(20000, 'm');

    QVERIFY(put(p("m.bin"), content));
    {
        // 20000 bytes meet a limit of 8192, so the copy breaks off. The source must stay and the
        // partial target must go.
        FileSizeLimit limit(8192);
        QVERIFY(!fu::move(s(p("m.bin")), s(other.path())));
    }
    QCOMPARE(get(p("m.bin")), content); // source kept
    QCOMPARE(namesIn(other.path()), QStringList()); // and no partial target

    QVERIFY(fu::move(s(p("m.bin")), s(other.path())));
    QVERIFY(!QFileInfo::exists(p("m.bin")));
    QCOMPARE(get(other.path() + "/m.bin"), content);

    // Its target does not exist, so the link can only arrive by being made anew with the same
    // text.
    QVERIFY(QFile::link(p("somewhere"), p("ln")));
    QVERIFY(fu::move(s(p("ln")), s(other.path() + "/ln")));
    QVERIFY(!isLinkAt(p("ln")));
    QCOMPARE(linkText(other.path() + "/ln"), p("somewhere").toLocal8Bit());
}

void TestFileUtils::moveDirectory()
{
    QVERIFY(put(p("other/keep.txt"), "K"));
    QVERIFY(put(p("src/a.txt"), "A"));
    QVERIFY(put(p("src/sub/c.txt"), "C"));
    QVERIFY(QFile::link(p("other"), p("src/to-other")));
    QVERIFY(put(p("dst/x"), "x"));

    // dst exists, so the folder lands in it as dst/src and does not replace it.
    QVERIFY(fu::move(s(p("src")), s(p("dst"))));
    QVERIFY(!QFileInfo::exists(p("src")));
    QCOMPARE(get(p("dst/src/a.txt")), QByteArray("A"));
    QCOMPARE(get(p("dst/src/sub/c.txt")), QByteArray("C"));
    QVERIFY(isLinkAt(p("dst/src/to-other")));
    // The moved tree contained a link to this folder. A move that followed it while clearing the
    // source would have emptied other.
    QCOMPARE(get(p("other/keep.txt")), QByteArray("K"));

    QVERIFY(!fu::move(s(p("dst/src")), s(p("dst/x")))); // a folder onto a file
    QVERIFY(!fu::move(s(p("missing")), s(p("dst"))));
}

void TestFileUtils::renameToANameTheFileSystemRefusesKeepsTheFile_data()
{
    using util::FileCalls::Mode;
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("error"); // 0: renamed
    const std::pair<const char *, Mode> modes[] = {{"full", Mode::Full},
                                                   {"without the flag", Mode::WithoutNoReplace},
                                                   {"without the flag or links", Mode::WithoutNoReplaceOrLinks},
                                                   {"FAT through FUSE", Mode::FuseFat}};
    for (const auto &mode : modes) {
        // Only the FuseFat mode refuses names beyond ASCII, with EPERM; in the other modes the
        // same names must go through.
        const int outsideAscii = mode.second == Mode::FuseFat ? EPERM : 0;
        // Returns the row by reference, so each call below can go on streaming the name and the
        // expected error into it.
        const auto row = [&](const char *what) -> QTestData & { return QTest::addRow("%s, %s", mode.first, what) << mode.second; };
        // 250 letters and the 19 of the ending make 269 bytes, more than the 255 a Linux file name
        // may have.
        row("too long") << QString(250, QLatin1Char('n')) + ".dwco.preview.index" << ENAMETOOLONG;
        row("Prüfung") << QStringLiteral("Prüfung.dwco.preview") << outsideAscii;
        row("日本語") << QStringLiteral("日本語.dwct") << outsideAscii;
        // 255 bytes: the name itself is the probe.
        row("é x 118") << QString(118, QChar(0xe9)) + ".dwco.preview.index" << outsideAscii;
        row("ASCII") << QStringLiteral("Pruefung 2.dwco.preview") << 0;
        // 236 + 19 = 255 bytes, exactly the longest name; the row with é reaches the same length
        // with 118 letters of two bytes each.
        row("ASCII of 250 bytes") << QString(236, QLatin1Char('n')) + ".dwco.preview.index" << 0;
    }
}

// A name the file system does not take is refused with the file under its old name and nothing
// else left in the folder: a FAT stick through FUSE would drop the old name first. A name it takes
// is renamed to, the probe gone.
void TestFileUtils::renameToANameTheFileSystemRefusesKeepsTheFile()
{
    QFETCH(util::FileCalls::Mode, mode);
    QFETCH(QString, name);
    QFETCH(int, error);
    QVERIFY(put(p("a"), "A"));
    const std::string folder = s(m_dir->path()) + "/";
    // The mode holds only for paths in this test's folder; everything else behaves like a full
    // file system.
    util::FileCalls::setModeHook([&](const std::string &path) {
        return path.compare(0, folder.size(), folder) == 0 ? mode : util::FileCalls::Mode::Full;
    });
    const int answer = util::FileUtils::renameNoReplace(s(p("a")), QFile::encodeName(p(name)).toStdString());
    // Taken off before the first comparison, which returns on failure: the hook refers to local
    // variables of this function.
    util::FileCalls::setModeHook({});
    QCOMPARE(answer, error);
    // The list holds exactly one name, so it also proves that no probe and no second name
    // remained.
    QCOMPARE(namesIn(m_dir->path()), QStringList{error == 0 ? name : QStringLiteral("a")});
    QCOMPARE(get(p(error == 0 ? name : QStringLiteral("a"))), QByteArray("A"));
}

void TestFileUtils::plainRenameLooksAtTheNameAgain_data()
{
    QTest::addColumn<util::FileCalls::Mode>("mode");
    QTest::newRow("without the flag or links") << util::FileCalls::Mode::WithoutNoReplaceOrLinks;
    QTest::newRow("FAT through FUSE") << util::FileCalls::Mode::FuseFat;
}

// Without the flag and links the rename is a plain one, which would replace a file that another
// writer (a PC's copy onto the stick) put at the new name after the first look: it looks again
// right before it, and leaves that file.
void TestFileUtils::plainRenameLooksAtTheNameAgain()
{
    QFETCH(util::FileCalls::Mode, mode);
    QVERIFY(put(p("a"), "A"));
    const std::string target = s(p("b"));
    util::FileCalls::setModeHook([&](const std::string &path) {
        return path == target ? mode : util::FileCalls::Mode::Full;
    });
    // Lets the stranger's file appear once only. Checked below, it also proves that a link was
    // tried after the first look; otherwise the expected error would show nothing about the second
    // look.
    bool came = false;
    util::FileCalls::setHook([&](util::FileCalls::Call call, const std::string &path) {
        // The name was free at the first look; the stranger's file comes while the link is refused.
        if (call == util::FileCalls::Call::Link && path == target && !came)
            came = put(p("b"), "the stranger's");
        return 0;
    });
    const int answer = fu::renameNoReplace(s(p("a")), target);
    // Both hooks refer to local variables, so they go before a failed check can return.
    util::FileCalls::setHook({});
    util::FileCalls::setModeHook({});
    QVERIFY(came);
    QCOMPARE(answer, EEXIST);
    QCOMPARE(get(p("b")), QByteArray("the stranger's"));
    QCOMPARE(get(p("a")), QByteArray("A"));
}

void TestFileUtils::renameNeverReplaces_data()
{
    QTest::addColumn<fu::RenameSupport>("support");
    QTest::addColumn<QString>("at");     // what is at the new name: "", "file", "link", "folder", "both names"
    QTest::addColumn<int>("error");      // the answer
    QTest::addColumn<bool>("renamed");   // the file is under its new name only
    // Three ways to the same answers: a rename with the flag, a hard link followed by removal of
    // the old name, and a second look followed by a plain rename.
    const std::pair<const char *, fu::RenameSupport> kinds[] = {
        {"with the flag", fu::RenameSupport::Full},
        {"without the flag", fu::RenameSupport::WithoutNoReplace},
        {"without the flag or links", fu::RenameSupport::WithoutNoReplaceOrLinks}};
    for (const auto &kind : kinds) {
        QTest::newRow(qPrintable(QStringLiteral("%1, free").arg(kind.first))) << kind.second << "" << 0 << true;
        // A dangling link and an empty folder occupy the name just as a file does, so each gives
        // EEXIST.
        for (const char *taken : {"file", "link", "folder"})
            QTest::newRow(qPrintable(QStringLiteral("%1, a %2 there").arg(kind.first, taken)))
                    << kind.second << taken << EEXIST << false;
        // A cut between the link and the removal of the old name: the same rename finishes it.
        QTest::newRow(qPrintable(QStringLiteral("%1, cut after the link").arg(kind.first)))
                << kind.second << "both names" << 0 << true;
    }
}

// A rename never replaces what is at the new name, whatever the file system lacks.
void TestFileUtils::renameNeverReplaces()
{
    QFETCH(fu::RenameSupport, support);
    QFETCH(QString, at);
    QFETCH(int, error);
    QFETCH(bool, renamed);
    QVERIFY(put(p("a"), "A"));
    if (at == "file")
        QVERIFY(put(p("b"), "B"));
    if (at == "link")
        QVERIFY(QFile::link(p("nowhere"), p("b")));
    if (at == "folder")
        QVERIFY(QDir().mkpath(p("b")));
    // Makes a and b two names of one file, as a cut leaves them. What is at the new name is then
    // the file itself and no stranger, so the rename just drops a and answers 0.
    if (at == "both names")
        QCOMPARE(::link(QFile::encodeName(p("a")).constData(), QFile::encodeName(p("b")).constData()), 0);
    const QStringList before = namesIn(m_dir->path());
    // Shows that the hook was asked at all; otherwise a row could pass without using the support
    // it names.
    std::atomic<int> asked{0};
    fu::setRenameSupportHook([&](const std::string &target) {
        ++asked;
        return target == s(p("b")) ? support : fu::RenameSupport::Full;
    });
    const int answer = fu::renameNoReplace(s(p("a")), s(p("b")));
    QCOMPARE(answer, error);
    QVERIFY(asked > 0);
    // An upload's temporary given the name: the same answer, and the upload stays its own.
    if (!renamed) {
        const int folder = ::open(QFile::encodeName(m_dir->path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(folder >= 0);
        fu::FolderUpload upload;
        QVERIFY(upload.start(folder, "a"));
        // renameTo reports only true or false and gives the reason in errno, which is cleared
        // first so that an old value cannot match.
        errno = 0;
        QVERIFY(!upload.renameTo("b"));
        QCOMPARE(errno, error);
        // Dropped before the listing is compared, where its temporary would count as a change.
        upload.drop();
        ::close(folder);
    }
    // Stays in place until here because the upload's rename has to meet the same support.
    fu::setRenameSupportHook({});
    if (renamed) {
        QCOMPARE(namesIn(m_dir->path()), QStringList{"b"});
        QCOMPARE(get(p("b")), QByteArray("A"));
    } else {
        QCOMPARE(namesIn(m_dir->path()), before);
        QCOMPARE(get(p("a")), QByteArray("A"));
        // Each of these lines checks only the row it names; in the other rows the first half is
        // already true.
        QVERIFY(at != "file" || get(p("b")) == "B");
        QVERIFY(at != "link" || isLinkAt(p("b")));
        QVERIFY(at != "folder" || QFileInfo(p("b")).isDir());
    }
}

void TestFileUtils::removeAndClear_data()
{
    QTest::addColumn<bool>("clear"); // clearDirectory instead of remove
    QTest::newRow("remove") << false;
    QTest::newRow("clear") << true;
}

void TestFileUtils::removeAndClear()
{
    QFETCH(bool, clear);
    QVERIFY(put(p("other/keep.txt"), "K"));
    QVERIFY(put(p("other/sub/deep.txt"), "D"));
    QVERIFY(put(p("d/a.txt"), "A"));
    QVERIFY(put(p("d/.hidden"), "H"));
    QVERIFY(put(p("d/sub/c.txt"), "C"));
    // Links out of the tree at two depths: a removal that followed either one would reach the
    // files in other.
    QVERIFY(QFile::link(p("other"), p("d/to-other")));
    QVERIFY(QFile::link(p("other"), p("d/sub/to-other")));
    QVERIFY(QFile::link(p("other/keep.txt"), p("d/to-file")));

    // The two differ in more than the folder itself: clearDirectory keeps it and fails when it is
    // missing, while remove takes it away and treats a missing path as done.
    if (clear) {
        QVERIFY(fu::clearDirectory(s(p("d"))));
        QVERIFY(QFileInfo(p("d")).isDir());
        QCOMPARE(namesIn(p("d")), QStringList());
        QVERIFY(!fu::clearDirectory(s(p("missing"))));
    } else {
        QVERIFY(fu::remove(s(p("d"))));
        QVERIFY(!QFileInfo::exists(p("d")));
        QVERIFY(fu::remove(s(p("missing"))));
    }
    // What the links pointed to is all still there.
    QCOMPARE(get(p("other/keep.txt")), QByteArray("K"));
    QCOMPARE(get(p("other/sub/deep.txt")), QByteArray("D"));

    // A link given directly is removed as the link.
    QVERIFY(QFile::link(p("other"), p("top-link")));
    QVERIFY(fu::remove(s(p("top-link"))));
    QVERIFY(!isLinkAt(p("top-link")));
    QCOMPARE(get(p("other/keep.txt")), QByteArray("K"));
}

void TestFileUtils::convertImage()
{
    QImage image(2, 1, QImage::Format_RGBA8888);
    image.setPixelColor(0, 0, QColor(10, 20, 30, 255));
    // Half transparent on purpose: the red of 200 must come out as 0xc8, while colours multiplied
    // by their alpha would give about 100.
    image.setPixelColor(1, 0, QColor(200, 100, 50, 128));
    QVERIFY(image.save(p("logo.png"), "PNG"));
    QVERIFY(fu::convertImageFile(s(p("logo.png")), s(p("logo.raw"))));
    // Two pixels of four bytes and nothing else: the raw file has no header and no size, so a
    // reader must know the dimensions.
    QCOMPARE(get(p("logo.raw")), QByteArray("\x0a\x14\x1e\xff\xc8\x64\x32\x80", 8));

    // Three rows of one pixel show that rows follow from top to bottom without padding, and that a
    // picture without alpha gets 0xff.
    QImage tall(1, 3, QImage::Format_RGB32);
    tall.setPixel(0, 0, qRgb(1, 2, 3));
    tall.setPixel(0, 1, qRgb(4, 5, 6));
    tall.setPixel(0, 2, qRgb(7, 8, 9));
    QVERIFY(tall.save(p("tall.png"), "PNG"));
    // Written over the eight bytes of the first picture; the exact twelve show that the old file
    // was replaced.
    QVERIFY(fu::convertImageFile(s(p("tall.png")), s(p("logo.raw"))));
    QCOMPARE(get(p("logo.raw")), QByteArray("\x01\x02\x03\xff\x04\x05\x06\xff\x07\x08\x09\xff", 12));
}

void TestFileUtils::convertImageFailures_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("raw");
    QTest::newRow("missing image") << "missing.png" << "logo.raw";
    QTest::newRow("not an image") << "garbage.png" << "logo.raw";
    QTest::newRow("raw folder missing") << "good.png" << "no/folder/logo.raw";
    QTest::newRow("raw on full device") << "good.png" << "/dev/full";
}

void TestFileUtils::convertImageFailures()
{
    QFETCH(QString, image);
    QFETCH(QString, raw);
    QVERIFY(put(p("garbage.png"), "this is not a picture"));
    QImage good(1, 1, QImage::Format_RGBA8888);
    good.fill(Qt::red);
    QVERIFY(good.save(p("good.png"), "PNG"));
    QVERIFY(put(p("logo.raw"), "previous logo"));

    const QString rawPath = raw.startsWith('/') ? raw : p(raw);
    QVERIFY(!fu::convertImageFile(s(p(image)), s(rawPath)));
    // In the first two rows this is the target itself, so a picture that cannot be read must be
    // noticed before the old file is replaced.
    QCOMPARE(get(p("logo.raw")), QByteArray("previous logo"));
    // Missing folders for the raw file are not created.
    QVERIFY(!QFileInfo::exists(p("no")));
}

QTEST_APPLESS_MAIN(TestFileUtils)
#include "tst_fileutils.moc"
