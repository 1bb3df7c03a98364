#pragma once

#include <QObject>
#include <QProcess>

namespace managers {

// Mounts the user partition on "/mnt/mntuser" and makes the data folders of internal storage,
// first thing at start. The folders are made even when the mount fails (the data then lies on
// the root file system, which the message log records). GUI thread.
class MountPartitionManager : public QObject
{
    Q_OBJECT

public:
    explicit MountPartitionManager(QObject *parent = nullptr);

    // The message-log code of a failed mount (storage module).
    static constexpr int MountFailedCode = 9;

public slots:
    void MountUserPartition();
    void readyMount(int exitCode, QProcess::ExitStatus status);
    void createDataDirectory();
};

} // namespace managers
