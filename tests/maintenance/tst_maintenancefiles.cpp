#include "CrashStates.h"
#include "MaintenanceTestSupport.h"
#include "NameSwapper.h"
#include "TestDeviceRoot.h"
#include "Util/Cbor/CborCodec.h"
#include "Util/Cbor/Data.h"
#include "Util/Cbor/TemplObj.h"
#include "Util/Common/FileCalls.h"
#include "Util/Common/FileUtils.h"
#include "Util/Common/ObjectLock.h"
#include "maintenance/Maintenance.h"
#include "maintenance/MaintenanceFolder.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QtTest>

#include <atomic>
#include <thread>
#include <unistd.h>

using managers::Maintenance;

namespace {

const QString kFolder = QStringLiteral("/opt/QOVII_Linux_App/maintenance");

QVariantList list(std::initializer_list<QVariant> items)
{
    return QVariantList(items);
}

QVariant n(qlonglong v)
{
    return QVariant(v);
}

} // namespace

// The file requests of the maintenance server, run the way their workers run them, against a
// maintenance folder below a temporary device root.
class TestMaintenanceFiles : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void handles();
    void refusedNames_data();
    void refusedNames();
    void linkSwappedInAfterTheNameCheck_data();
    void linkSwappedInAfterTheNameCheck();
    void picturesBecomeTheLogo_data();
    void picturesBecomeTheLogo();
    void logoLinkedOutsideIsReplaced();
    void reads_data();
    void reads();
    void readsAsLargeAsOneMessage();
    void foldersAreNoFilesAndDeletedFilesAreRead();
    void writes();
    void abandonedUploadLeavesTheFile();
    void uploadWhoseFolderLeftIsRefusedAtClose();
    void uploadCutAtEveryCallKeepsWhatWasAnswered();
    void uploadWhoseFolderSyncFailsIsNoSuccess();
    void readsStayWithTheOpenedFile();
    void writesNeverLeaveAGap_data();
    void writesNeverLeaveAGap();
    void failedWritesAreReported();
    void disconnectForgetsHandlesUnderTheFileLock();
    void workingDirectoryIsNotUsed();

private:
    // Runs one request body and returns the one reply it sent.
    template <typename F>
    QVariant answer(F request)
    {
        m_replies.clear();
        request();
        if (m_replies.size() != 1)
            return QStringLiteral("%1 replies").arg(m_replies.size());
        return m_replies.first();
    }
    QVariant open(const std::string &name) { return answer([&] { m_handler->openFile(nullptr, name); }); }
    QVariant close(qlonglong h) { return answer([&] { m_handler->closeFile(nullptr, uint64_t(h)); }); }
    QVariant read(uint64_t h, uint64_t offset, uint64_t length)
    {
        return answer([&] { m_handler->readFileFragment(nullptr, h, offset, length); });
    }
    QVariant write(uint64_t h, uint64_t offset, const QByteArray &data)
    {
        const std::vector<uint8_t> bytes(data.begin(), data.end());
        return answer([&] { m_handler->writeFileFragment(nullptr, h, offset, bytes); });
    }
    QString inFolder(const QString &name) const { return m_root->path(kFolder + QLatin1Char('/') + name); }
    void put(const QString &name, const QByteArray &content) { QVERIFY(m_root->writeFile(kFolder + QLatin1Char('/') + name, content)); }
    QByteArray contentOf(const QString &name) const { return m_root->readFile(kFolder + QLatin1Char('/') + name); }

    TestDeviceRoot *m_root = nullptr;
    Maintenance *m_handler = nullptr;
    QVariantList m_replies;
};

void TestMaintenanceFiles::init()
{
    m_root = new TestDeviceRoot;
    m_handler = new Maintenance;
    connect(m_handler, &Maintenance::sigSendData, this,
            [this](std::shared_ptr<wrapper::Obj> reply) { m_replies << maintenancetest::value(reply); }, Qt::DirectConnection);
    put(QStringLiteral("report.txt"), "0123456789");
    put(QStringLiteral("second.txt"), "abc");
}

void TestMaintenanceFiles::cleanup()
{
    delete m_handler;
    delete m_root;
}

void TestMaintenanceFiles::handles()
{
    QCOMPARE(open("report.txt"), list({n(11), n(0), n(10), "report.txt"}));
    QCOMPARE(open("report.txt"), list({n(1), n(13), list({"File already opened", "report.txt"})}));
    QCOMPARE(open("second.txt"), list({n(11), n(1), n(3), "second.txt"}));
    QCOMPARE(open("missing.txt"), list({n(1), n(11), list({"File not found", "missing.txt"})}));
    QCOMPARE(close(0), list({n(13), n(0)}));
    QCOMPARE(close(0), list({n(1), n(6), list({"Unknown file handle", n(0)})}));
    // The smallest free handle comes back; the path is free again too.
    QCOMPARE(open("report.txt"), list({n(11), n(0), n(10), "report.txt"}));
    QCOMPARE(m_handler->openFileCount(), size_t(2));
}

void TestMaintenanceFiles::refusedNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("bin at the start") << QByteArray("binfile.dat");
    QTest::newRow("bin inside a word") << QByteArray("cabin.txt");
    QTest::newRow("bin folder") << QByteArray("sub/bin/x");
    QTest::newRow("up and out") << QByteArray("../../../etc/passwd");
    QTest::newRow("up inside a path") << QByteArray("sub/../report.txt");
    QTest::newRow("up alone") << QByteArray("..");
    QTest::newRow("absolute") << QByteArray("/etc/hostname");
    QTest::newRow("NUL") << QByteArray("report.txt\0.x", 13);
    QTest::newRow("the folder itself") << QByteArray("");
    QTest::newRow("link out of the folder") << QByteArray("escape.txt");
    QTest::newRow("link inside the folder") << QByteArray("inner.txt");
    QTest::newRow("picture up and out") << QByteArray("../outside.png");
}

void TestMaintenanceFiles::refusedNames()
{
    QFETCH(QByteArray, name);
    QVERIFY(m_root->writeFile(QStringLiteral("/opt/QOVII_Linux_App/outside.txt"), "secret"));
    QVERIFY(QFile::link(m_root->path(QStringLiteral("/opt/QOVII_Linux_App/outside.txt")), inFolder("escape.txt")));
    QVERIFY(QFile::link(inFolder("report.txt"), inFolder("inner.txt")));
    const std::string text(name.constData(), size_t(name.size()));
    QCOMPARE(open(text), list({n(1), n(6), list({"Access denied", QString::fromStdString(text)})}));
    QCOMPARE(m_handler->openFileCount(), size_t(0));
}

void TestMaintenanceFiles::linkSwappedInAfterTheNameCheck_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("swapped"); // what is exchanged with a link out of the folder
    QTest::newRow("folder") << "sub/secret.txt" << "sub";
    QTest::newRow("file") << "secret.txt" << "secret.txt";
}

// The names are checked first, then the file is opened: a link swapped in between (again and
// again, by another thread) is never read through, the file is opened where it is meant to be
// or refused.
void TestMaintenanceFiles::linkSwappedInAfterTheNameCheck()
{
    QFETCH(QString, name);
    QFETCH(QString, swapped);
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    QFile secret(outside.path() + QStringLiteral("/secret.txt"));
    QVERIFY(secret.open(QIODevice::WriteOnly) && secret.write("outside!") == 8);
    secret.close();
    put(name, "inside");
    const QString target = swapped == name ? secret.fileName() : outside.path();
    QVERIFY(QFile::link(target, inFolder(QStringLiteral("swap"))));
    NameSwapper swapper(inFolder(swapped), inFolder(QStringLiteral("swap")));
    if (!swapper.works())
        QSKIP("the file system cannot exchange two names at once");
    swapper.start();
    int opened = 0;
    QList<QByteArray> readOutside;
    for (int i = 0; i < 5000 && readOutside.isEmpty(); ++i) {
        const QVariantList reply = open(name.toStdString()).toList();
        if (reply.value(0) != QVariant(n(11)))
            continue;
        ++opened;
        const QByteArray bytes = read(0, 0, reply.value(2).toULongLong()).toList().value(3).toByteArray();
        if (bytes != "inside")
            readOutside << bytes;
        close(0);
    }
    swapper.stop();
    QCOMPARE(readOutside, QList<QByteArray>());
    QVERIFY(opened > 0);
}

void TestMaintenanceFiles::picturesBecomeTheLogo_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isPicture");
    QTest::newRow("png") << "start.png" << true;
    QTest::newRow("jpeg") << "start.jpeg" << true;
    QTest::newRow("jpg is a file") << "start.jpg" << false;
    QTest::newRow("PNG is a file") << "start.PNG" << false;
}

void TestMaintenanceFiles::picturesBecomeTheLogo()
{
    QFETCH(QString, name);
    QFETCH(bool, isPicture);
    QImage image(3, 2, QImage::Format_RGBA8888);
    image.fill(QColor(10, 20, 30, 255));
    const char *format = name.endsWith(QLatin1String("jpeg")) ? "JPEG" : "PNG";
    QVERIFY(image.save(inFolder(name), format));
    const QVariant reply = open(name.toStdString());
    if (!isPicture) {
        QCOMPARE(reply.toList().value(0), QVariant(n(11)));
        QVERIFY(!QFile::exists(inFolder("logo.png")));
        return;
    }
    QCOMPARE(reply, QVariant(QStringLiteral("0 replies")));
    QCOMPARE(m_handler->openFileCount(), size_t(0));
    const QByteArray logo = contentOf(QStringLiteral("logo.png"));
    QCOMPARE(logo.size(), 3 * 2 * 4); // raw RGBA pixels
    QCOMPARE(quint8(logo[3]), quint8(255));
    // A picture that does not load leaves the logo as it was and still answers nothing.
    put(name, "not a picture");
    QCOMPARE(open(name.toStdString()), QVariant(QStringLiteral("0 replies")));
    QCOMPARE(contentOf(QStringLiteral("logo.png")), logo);
}

void TestMaintenanceFiles::logoLinkedOutsideIsReplaced()
{
    QTemporaryDir outside;
    const QString victim = outside.path() + "/victim";
    QFile f(victim);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("keep") == 4);
    f.close();
    QVERIFY(QFile::link(victim, inFolder("logo.png")));
    QImage image(3, 2, QImage::Format_RGBA8888);
    image.fill(QColor(10, 20, 30, 255));
    QVERIFY(image.save(inFolder("start.png"), "PNG"));
    QCOMPARE(open("start.png"), QVariant(QStringLiteral("0 replies")));
    QVERIFY(!QFileInfo(inFolder("logo.png")).isSymLink());
    QCOMPARE(contentOf(QStringLiteral("logo.png")).size(), 3 * 2 * 4);
    QFile back(victim);
    QVERIFY(back.open(QIODevice::ReadOnly));
    QCOMPARE(back.readAll(), QByteArray("keep"));
}

void TestMaintenanceFiles::reads_data()
{
    QTest::addColumn<quint64>("offset");
    QTest::addColumn<quint64>("length");
    QTest::addColumn<QVariant>("expected"); // the bytes, or the error code

    QTest::newRow("whole file") << quint64(0) << quint64(10) << QVariant(QByteArray("0123456789"));
    QTest::newRow("middle") << quint64(3) << quint64(4) << QVariant(QByteArray("3456"));
    QTest::newRow("nothing at the end") << quint64(10) << quint64(0) << QVariant(QByteArray(""));
    QTest::newRow("one past the end") << quint64(10) << quint64(1) << QVariant(12);
    QTest::newRow("offset past the end") << quint64(11) << quint64(0) << QVariant(12);
    QTest::newRow("offset wraps") << ~quint64(0) << quint64(2) << QVariant(12);
    QTest::newRow("huge length") << quint64(1) << ~quint64(0) << QVariant(12);
}

void TestMaintenanceFiles::reads()
{
    QFETCH(quint64, offset);
    QFETCH(quint64, length);
    QFETCH(QVariant, expected);
    QCOMPARE(open("report.txt").toList().value(0), QVariant(n(11)));
    const QVariant reply = read(0, offset, length);
    if (expected.type() == QVariant::ByteArray) {
        QCOMPARE(reply, list({n(15), n(0), n(qlonglong(offset)), expected}));
        return;
    }
    QCOMPARE(reply, list({n(1), n(expected.toInt()),
                          list({"Offset or length of data to read out of bounds", n(0),
                                n(qlonglong(offset)), n(qlonglong(length)), n(10)})}));
}

void TestMaintenanceFiles::readsAsLargeAsOneMessage()
{
    QByteArray big(70000, 'x');
    big[int(maintenance::kMaxFragmentLength) - 1] = 'y';
    put(QStringLiteral("big.txt"), big);
    QCOMPARE(open("big.txt").toList().value(1), QVariant(n(0)));
    // The largest fragment fits into one message even with the widest handle and offset.
    const QVariant largest = read(0, 0, maintenance::kMaxFragmentLength);
    QCOMPARE(largest.toList().value(3).toByteArray(), big.left(int(maintenance::kMaxFragmentLength)));
    auto widest = std::make_shared<wrapper::List>();
    widest->add(std::make_shared<wrapper::TemplObj<wrapper::CBOR_NODE_INT, long>>(15));
    widest->add(std::make_shared<wrapper::TemplObj<wrapper::CBOR_NODE_INT, long>>(LONG_MIN));
    widest->add(std::make_shared<wrapper::TemplObj<wrapper::CBOR_NODE_INT, long>>(LONG_MIN));
    widest->add(std::make_shared<wrapper::Data>(
        std::vector<uint8_t>(size_t(maintenance::kMaxFragmentLength), 1)));
    uint8_t *encoded = nullptr;
    const uint32_t size = wrapper::encodeCbor(widest, &encoded);
    delete[] encoded;
    QCOMPARE(size, uint32_t(65535));
    // One byte more could not be sent: refused with the range error, nothing read.
    QCOMPARE(read(0, 0, maintenance::kMaxFragmentLength + 1).toList().value(1), QVariant(n(12)));

    // A write carries as much as a read: one byte more is refused the same way, nothing kept.
    const qlonglong most = qlonglong(maintenance::kMaxFragmentLength);
    QCOMPARE(write(0, 0, QByteArray(int(most) + 1, 'w')),
             list({n(1), n(12), list({"Offset or length of data to write out of bounds", n(0), n(0),
                                      n(most + 1), n(70000)})}));
    QCOMPARE(read(0, 0, 1), list({n(15), n(0), n(0), QByteArray("x")}));
    QCOMPARE(write(0, 0, QByteArray(int(most), 'w')), list({n(17), n(0), n(0), n(most)}));
}

void TestMaintenanceFiles::foldersAreNoFilesAndDeletedFilesAreRead()
{
    // A folder is no file: nothing to read or replace, no handle.
    QVERIFY(QDir().mkpath(inFolder("sub/deeper")));
    for (const char *folder : {"sub", "sub/", "sub/deeper"})
        QCOMPARE(open(folder), list({n(1), n(11), list({"File not found", folder})}));
    QCOMPARE(open("."), list({n(1), n(6), list({"Access denied", "."})})); // the folder itself
    QCOMPARE(m_handler->openFileCount(), size_t(0));
    QCOMPARE(open("report.txt").toList().value(1), QVariant(n(0)));
    QVERIFY(QFile::remove(inFolder("report.txt")));
    // The handle holds the file: a deleted one is still read as it was opened.
    QCOMPARE(read(0, 2, 3), list({n(15), n(0), n(2), QByteArray("234")}));
}

void TestMaintenanceFiles::writes()
{
    QCOMPARE(open("report.txt").toList().value(1), QVariant(n(0)));
    // The first write at 0 replaces the content, once the handle is closed; until then the file
    // stays as it was and reads see the upload.
    QCOMPARE(write(0, 0, "abc"), list({n(17), n(0), n(0), n(3)}));
    QCOMPARE(contentOf("report.txt"), QByteArray("0123456789"));
    QCOMPARE(read(0, 0, 3), list({n(15), n(0), n(0), QByteArray("abc")}));
    QCOMPARE(write(0, 3, "def"), list({n(17), n(0), n(3), n(3)}));
    // Later writes at 0 write over the start without shortening.
    QCOMPARE(write(0, 0, "X"), list({n(17), n(0), n(0), n(1)}));
    QCOMPARE(close(0), list({n(13), n(0)}));
    QCOMPARE(contentOf("report.txt"), QByteArray("Xbcdef"));

    // A first write elsewhere keeps the file's length.
    QCOMPARE(open("second.txt").toList().value(1), QVariant(n(0)));
    QCOMPARE(write(0, 1, "Z"), list({n(17), n(0), n(1), n(1)}));
    QCOMPARE(close(0), list({n(13), n(0)}));
    QCOMPARE(contentOf("second.txt"), QByteArray("aZc"));
    // Reopened, the first write at 0 empties it again.
    QCOMPARE(open("second.txt").toList().value(1), QVariant(n(0)));
    QCOMPARE(write(0, 0, "q"), list({n(17), n(0), n(0), n(1)}));
    QCOMPARE(close(0), list({n(13), n(0)}));
    QCOMPARE(contentOf("second.txt"), QByteArray("q"));

    QCOMPARE(write(7, 0, "q"), list({n(1), n(6), list({"Unknown file handle", n(7)})}));

    // A file deleted behind its handle comes back with the upload.
    QCOMPARE(open("third.txt").toList().value(0), QVariant(n(1)));
    put("third.txt", "old");
    QCOMPARE(open("third.txt").toList().value(1), QVariant(n(0)));
    QVERIFY(QFile::remove(inFolder("third.txt")));
    QCOMPARE(write(0, 0, "new"), list({n(17), n(0), n(0), n(3)}));
    QCOMPARE(close(0), list({n(13), n(0)}));
    QCOMPARE(contentOf("third.txt"), QByteArray("new"));
    // Nothing of the uploads is left beside the files.
    QCOMPARE(QDir(inFolder(QString())).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             QStringList({"report.txt", "second.txt", "third.txt"}));
}

void TestMaintenanceFiles::abandonedUploadLeavesTheFile()
{
    // A disconnect before the close drops the upload: the file keeps its content, its mode,
    // and no temporary file stays behind.
    QVERIFY(QFile::setPermissions(inFolder("report.txt"), QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(open("report.txt").toList().value(1), QVariant(n(0)));
    QCOMPARE(write(0, 0, "abc"), list({n(17), n(0), n(0), n(3)}));
    QCOMPARE(QDir(inFolder(QString())).entryList(QDir::Files | QDir::Hidden).size(), 3);
    m_handler->onDisconnect();
    QCOMPARE(contentOf("report.txt"), QByteArray("0123456789"));
    QCOMPARE(QDir(inFolder(QString())).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             QStringList({"report.txt", "second.txt"}));
    // A finished one takes the file's permissions along.
    QCOMPARE(open("report.txt").toList().value(1), QVariant(n(0)));
    QCOMPARE(write(0, 0, "abc"), list({n(17), n(0), n(0), n(3)}));
    QCOMPARE(close(0), list({n(13), n(0)}));
    QCOMPARE(contentOf("report.txt"), QByteArray("abc"));
    QCOMPARE(QFile::permissions(inFolder("report.txt")),
             QFile::Permissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser));
}

// The file's folder is moved out of the maintenance folder while the upload's content is forced
// to disk: the close fails, and the upload does not land in the moved folder.
void TestMaintenanceFiles::uploadWhoseFolderLeftIsRefusedAtClose()
{
    put("sub/data.txt", "old");
    QCOMPARE(open("sub/data.txt").toList().value(1), QVariant(n(0)));
    QCOMPARE(write(0, 0, "new"), list({n(17), n(0), n(0), n(3)}));
    const QByteArray from = QFile::encodeName(inFolder("sub"));
    const QByteArray to = QFile::encodeName(m_root->path("/moved"));
    bool moved = false;
    util::FileUtils::setSyncObserver([&](const std::string &synced) {
        if (!moved && QString::fromStdString(synced).contains(QLatin1String(".upload")))
            moved = ::rename(from.constData(), to.constData()) == 0;
    });
    const auto endObservation = qScopeGuard([] { util::FileUtils::setSyncObserver({}); });
    const QVariantList closed = close(0).toList();
    QVERIFY(moved);
    QCOMPARE(closed.value(0), QVariant(n(1)));
    QCOMPARE(m_handler->openFileCount(), size_t(0));
    QCOMPARE(QDir(m_root->path("/moved")).entryList(QDir::Files | QDir::Hidden), QStringList{"data.txt"});
    QCOMPARE(m_root->readFile("/moved/data.txt"), QByteArray("old"));
}

// A file written through the service, cut at every file call from its opening to the answer
// of its close: after the start's removal of temporaries the file holds its old content or the
// new, and the new once the close answered.
void TestMaintenanceFiles::uploadCutAtEveryCallKeepsWhatWasAnswered()
{
    const QString folder = QFileInfo(inFolder(QString())).canonicalFilePath();
    CrashStates cuts({folder.toStdString()});
    QVariant written;
    QVariant closed;
    cuts.record([&] {
        open("report.txt");
        written = write(0, 0, "abc");
        closed = close(0);
        cuts.answered();
    });
    QCOMPARE(written, list({n(17), n(0), n(0), n(3)}));
    QCOMPARE(closed, list({n(13), n(0)}));
    const QStringList failures = cuts.judge([&](int answers) {
        util::FileUtils::removeStaleTemporaries(folder.toStdString(), {}, true);
        const QByteArray content = contentOf("report.txt");
        const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        if (names == QStringList({"report.txt", "second.txt"}) && (content == "abc" || (answers == 0 && content == "0123456789")))
            return QString();
        return names.join(' ') + ": " + QString::fromLatin1(content);
    });
    QVERIFY2(failures.isEmpty(), qPrintable(CrashStates::told(failures, cuts.trials())));
}

// The close renames the upload into place and syncs the folder: where that sync fails, a power
// cut may still take the new content back, so the close is no success, though reads through a
// new handle already see the new content.
void TestMaintenanceFiles::uploadWhoseFolderSyncFailsIsNoSuccess()
{
    const std::string folder = QFileInfo(inFolder(QString())).canonicalFilePath().toStdString();
    QCOMPARE(open("report.txt").toList().value(1), QVariant(n(0)));
    QCOMPARE(write(0, 0, "abc"), list({n(17), n(0), n(0), n(3)}));
    util::FileCalls::setHook([&](util::FileCalls::Call call, const std::string &path) {
        return call == util::FileCalls::Call::Fsync && path == folder ? EIO : 0;
    });
    auto end = qScopeGuard([] { util::FileCalls::setHook({}); });
    const QVariantList closed = close(0).toList();
    util::FileCalls::setHook({});
    QCOMPARE(closed.value(1), QVariant(n(8))); // internal error
    QVERIFY2(closed.value(2).toList().value(1).toString().startsWith("Couldn't replace the file"),
             qPrintable(closed.value(2).toList().value(1).toString()));
    QCOMPARE(contentOf("report.txt"), QByteArray("abc"));
    // The handle is gone either way; the same write again is answered.
    QCOMPARE(open("report.txt").toList().value(1), QVariant(n(0)));
    QCOMPARE(write(0, 0, "xyz"), list({n(17), n(0), n(0), n(3)}));
    QCOMPARE(close(0), list({n(13), n(0)}));
    QCOMPARE(contentOf("report.txt"), QByteArray("xyz"));
}

void TestMaintenanceFiles::readsStayWithTheOpenedFile()
{
    // The file opened is the file read, whatever is put at its name later: a link to a file
    // outside the folder is never read through.
    QTemporaryDir outside;
    const QString secret = outside.path() + "/secret";
    QFile f(secret);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("secret outside") == 14);
    f.close();
    QCOMPARE(open("report.txt").toList().value(1), QVariant(n(0)));
    QVERIFY(QFile::remove(inFolder("report.txt")));
    QVERIFY(QFile::link(secret, inFolder("report.txt")));
    QCOMPARE(read(0, 0, 10), list({n(15), n(0), n(0), QByteArray("0123456789")}));
    QCOMPARE(read(0, 0, 14).toList().value(1), QVariant(n(12)));
}

void TestMaintenanceFiles::writesNeverLeaveAGap_data()
{
    QTest::addColumn<quint64>("offset");
    QTest::addColumn<QByteArray>("expected"); // the content afterwards; empty: refused

    QTest::newRow("over the end") << quint64(8) << QByteArray("01234567ab");
    QTest::newRow("appended") << quint64(10) << QByteArray("0123456789ab");
    QTest::newRow("one past the end") << quint64(11) << QByteArray();
    QTest::newRow("a terabyte out") << (quint64(1) << 40) << QByteArray();
    QTest::newRow("offset wraps") << ~quint64(0) << QByteArray();
}

void TestMaintenanceFiles::writesNeverLeaveAGap()
{
    QFETCH(quint64, offset);
    QFETCH(QByteArray, expected);
    QCOMPARE(open("report.txt").toList().value(1), QVariant(n(0)));
    const QVariant reply = write(0, offset, "ab");
    if (!expected.isEmpty()) {
        QCOMPARE(reply, list({n(17), n(0), n(qlonglong(offset)), n(2)}));
        QCOMPARE(close(0), list({n(13), n(0)}));
        QCOMPARE(contentOf("report.txt"), expected);
        return;
    }
    QCOMPARE(reply, list({n(1), n(12), list({"Offset or length of data to write out of bounds", n(0),
                                             n(qlonglong(offset)), n(2), n(10)})}));
    QCOMPARE(QFileInfo(inFolder("report.txt")).size(), 10);
    QCOMPARE(contentOf("report.txt"), QByteArray("0123456789"));
}

void TestMaintenanceFiles::failedWritesAreReported()
{
    QCOMPARE(open("report.txt").toList().value(1), QVariant(n(0)));
    QVERIFY(QFile::remove(inFolder("report.txt")));
    // A file deleted behind its handle is still held by it: a write goes over what it held,
    // and the name comes back only with the close.
    QCOMPARE(write(0, 4, "data"), list({n(17), n(0), n(4), n(4)}));
    QVERIFY(!QFile::exists(inFolder("report.txt")));
    QCOMPARE(close(0), list({n(13), n(0)}));
    QCOMPARE(contentOf("report.txt"), QByteArray("0123data89"));
}

void TestMaintenanceFiles::disconnectForgetsHandlesUnderTheFileLock()
{
    QCOMPARE(open("report.txt").toList().value(1), QVariant(n(0)));
    std::atomic<bool> locked{false};
    std::atomic<bool> release{false};
    std::thread worker([&] {
        // Stands for a file request in progress.
        util::ObjectLock lock(m_handler->fileTablesKey());
        locked = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!locked)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic<bool> cleared{false};
    std::thread disconnecting([&] {
        m_handler->onDisconnect();
        cleared = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const bool clearedUnderTheLock = cleared;
    release = true;
    worker.join();
    disconnecting.join();
    QVERIFY(!clearedUnderTheLock);
    QCOMPARE(read(0, 0, 1), list({n(1), n(6), list({"Unknown file handle", n(0)})}));
    QCOMPARE(open("report.txt").toList().value(1), QVariant(n(0)));
}

void TestMaintenanceFiles::workingDirectoryIsNotUsed()
{
    // A maintenance folder below the working directory is never the one served.
    QTemporaryDir elsewhere;
    QVERIFY(QDir().mkpath(elsewhere.path() + QLatin1Char('/') + kFolder.mid(1)));
    QFile decoy(elsewhere.path() + kFolder + QStringLiteral("/report.txt"));
    QVERIFY(decoy.open(QIODevice::WriteOnly));
    decoy.write("decoy");
    decoy.close();
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    const QVariant opened = open("report.txt");
    const QVariant bytes = read(0, 0, 10);
    QVERIFY(QDir::setCurrent(before));
    QCOMPARE(opened.toList().value(2), QVariant(n(10)));
    QCOMPARE(bytes.toList().value(3), QVariant(QByteArray("0123456789")));
}

QTEST_GUILESS_MAIN(TestMaintenanceFiles)
#include "tst_maintenancefiles.moc"
