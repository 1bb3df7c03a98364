#include "TestDeviceRoot.h"

#include "platform/DevicePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString folderTemplate(TestDeviceRoot::Medium medium)
{
    const QString chosen = TestDeviceRoot::fileSystemUnderTest();
    if (!chosen.isEmpty())
        return chosen + QStringLiteral("/qovii-root-XXXXXX");
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    const QString base = medium == TestDeviceRoot::Medium::Memory && shm.isDir() && shm.isWritable()
                             ? shm.filePath()
                             : QDir::tempPath();
    return base + QStringLiteral("/qovii-root-XXXXXX");
}

} // namespace

QString TestDeviceRoot::fileSystemUnderTest()
{
    const QString folder = qEnvironmentVariable("QOVII_TEST_ROOT_DIR");
    return !folder.isEmpty() && QFileInfo(folder).isDir() && QDir::isAbsolutePath(folder) ? folder : QString();
}

TestDeviceRoot::TestDeviceRoot(Medium medium)
    : m_dir(folderTemplate(medium))
{
    platform::setDeviceRoot(m_dir.path());
    qputenv("QOVII_ROOT", m_dir.path().toUtf8());
}

TestDeviceRoot::~TestDeviceRoot()
{
    platform::setDeviceRoot(QString());
    qunsetenv("QOVII_ROOT");
}

QString TestDeviceRoot::path(const QString &devicePath) const
{
    return m_dir.path() + devicePath;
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
