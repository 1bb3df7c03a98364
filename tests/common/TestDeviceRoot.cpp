#include "TestDeviceRoot.h"

#include "platform/DevicePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

namespace {

QString folderTemplate(TestDeviceRoot::Medium medium)
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    const QString base = medium == TestDeviceRoot::Medium::Memory && shm.isDir() && shm.isWritable()
                             ? shm.filePath()
                             : QDir::tempPath();
    return base + QStringLiteral("/qovii-root-XXXXXX");
}

// A new folder below base, made by mkdtemp alone (a FAT stick through FUSE has no chmod, which
// QTemporaryDir needs); empty when it cannot be made.
QString madeBelow(const QString &base)
{
    QByteArray name = QFile::encodeName(base + QStringLiteral("/qovii-root-XXXXXX"));
    return ::mkdtemp(name.data()) ? QFile::decodeName(name) : QString();
}

} // namespace

QString TestDeviceRoot::fileSystemUnderTest()
{
    const QString folder = qEnvironmentVariable("QOVII_TEST_ROOT_DIR");
    return !folder.isEmpty() && QFileInfo(folder).isDir() && QDir::isAbsolutePath(folder) ? folder : QString();
}

TestDeviceRoot::TestDeviceRoot(Medium medium)
{
    const QString chosen = fileSystemUnderTest();
    if (chosen.isEmpty()) {
        m_dir = std::make_unique<QTemporaryDir>(folderTemplate(medium));
        m_root = m_dir->isValid() ? m_dir->path() : QString();
    } else {
        m_root = madeBelow(chosen);
    }
    // Every device path maps below the root: without one of its own they would all be the host's
    // (an empty root is the file system's root). No test goes on.
    if (m_root.isEmpty() || !QDir::isAbsolutePath(m_root) || QDir(m_root).canonicalPath() == QDir::rootPath())
        qFatal("TestDeviceRoot: no folder of its own could be made (%s)", qPrintable(chosen));
    platform::setDeviceRoot(m_root);
    qputenv("QOVII_ROOT", m_root.toUtf8());
}

TestDeviceRoot::~TestDeviceRoot()
{
    platform::setDeviceRoot(QString());
    qunsetenv("QOVII_ROOT");
    if (!m_dir)
        QDir(m_root).removeRecursively();
}

QString TestDeviceRoot::path(const QString &devicePath) const
{
    return m_root + devicePath;
}

bool TestDeviceRoot::writeFile(const QString &devicePath, const QByteArray &content) const
{
    const QString p = path(devicePath);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(content) == content.size();
}

QByteArray TestDeviceRoot::readFile(const QString &devicePath) const
{
    QFile f(path(devicePath));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool TestDeviceRoot::installData(const QString &dataName, const QString &devicePath) const
{
    QFile f(QStringLiteral(QOVII_SOURCE_DIR "/data/") + dataName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return writeFile(devicePath, f.readAll());
}
