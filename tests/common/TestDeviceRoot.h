#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

// A fresh device root for one test: every device path of the program maps below it. The root
// and everything written into it are removed when the object goes. A root that cannot be made
// ends the test program (qFatal): never the host's paths.
class TestDeviceRoot
{
public:
    // Disk: the temporary folder's file system. Memory: tmpfs (/dev/shm, the temporary folder
    // where there is none), whose syncs return at once: for tests of the order of file steps,
    // which sync thousands of times and would wait for a disk that other jobs keep busy. A test
    // that takes /dev/shm for another file system than the root's (a stick a move copies to)
    // keeps its root on disk.
    enum class Medium { Disk, Memory };
    explicit TestDeviceRoot(Medium medium = Medium::Disk);
    // Where QOVII_TEST_ROOT_DIR (an existing absolute folder) puts every root and a test's stick
    // folder, whatever the medium: a stick image mounted through FUSE
    // (tests/storage/test_fuse_sticks.py). Empty when unset.
    static QString fileSystemUnderTest();
    ~TestDeviceRoot();

    QString root() const { return m_root; }
    // The host path of a device path ("/mnt/mntuser/..." -> "<root>/mnt/mntuser/...").
    QString path(const QString &devicePath) const;
    // Writes a file below the root, creating its folders.
    bool writeFile(const QString &devicePath, const QByteArray &content) const;
    QByteArray readFile(const QString &devicePath) const;
    // Copies a file from the source tree's data/ folder to a device path.
    bool installData(const QString &dataName, const QString &devicePath) const;

private:
    std::unique_ptr<QTemporaryDir> m_dir; // none below QOVII_TEST_ROOT_DIR
    QString m_root;
};
