#pragma once

#include "Util/Common/FileUtils.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QScopeGuard>
#include <QString>

#include <functional>

#include <sys/inotify.h>
#include <unistd.h>

// The states a folder goes through while a call changes it, for tests that cut a writer at
// every step: the folder before the call, then once after each change its change events tell
// (a rename is one change), in order. A file the call creates is empty until closed; then it
// holds what the call synced of it (FileUtils' sync observer), else what it holds at the end.
namespace folderchanges {

using Content = QMap<QString, QByteArray>;

inline Content contentOf(const QString &folder)
{
    Content content;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile file(folder + QLatin1Char('/') + name);
        content[name] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
    }
    return content;
}

// Empty, with error set, when the folder cannot be watched.
inline QList<Content> statesDuring(const QString &folder, const std::function<void()> &call, QString *error)
{
    const int events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const auto closeEvents = qScopeGuard([events] {
        if (events >= 0)
            ::close(events);
    });
    if (events < 0
        || ::inotify_add_watch(events, QFile::encodeName(folder).constData(),
                               IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE)
                   < 0) {
        *error = QStringLiteral("cannot watch ") + folder;
        return {};
    }
    Content state = contentOf(folder);
    QList<Content> states{state};
    const QString watched = QFileInfo(folder).canonicalFilePath();
    QMutex syncedMutex;
    Content synced;
    util::FileUtils::setSyncObserver([&](const std::string &path) {
        const QFileInfo info(QFile::decodeName(QByteArray::fromStdString(path)));
        QFile file(info.absoluteFilePath());
        if (info.isFile() && info.canonicalPath() == watched && file.open(QIODevice::ReadOnly)) {
            const QMutexLocker lock(&syncedMutex);
            synced[info.fileName()] = file.readAll();
        }
    });
    call();
    util::FileUtils::setSyncObserver({});

    const Content atEnd = contentOf(folder);
    QMap<uint32_t, QByteArray> moving;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = ::read(events, buffer, sizeof buffer)) > 0;) {
        for (char *at = buffer; at < buffer + n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(at);
            at += sizeof(inotify_event) + event->len;
            const QString name = QFile::decodeName(event->len ? event->name : "");
            if (event->mask & IN_MOVED_FROM) {
                moving.insert(event->cookie, state.take(name));
                continue;
            }
            if (event->mask & IN_MOVED_TO)
                state.insert(name, moving.take(event->cookie));
            else if (event->mask & IN_DELETE)
                state.remove(name);
            else if (event->mask & IN_CREATE)
                state.insert(name, QByteArray());
            else if (event->mask & IN_CLOSE_WRITE)
                state.insert(name, synced.value(name, atEnd.value(name)));
            else
                continue;
            states << state;
        }
    }
    return states;
}

// Writes a state into an emptied folder.
inline bool restore(const QString &folder, const Content &state)
{
    if (!QDir(folder).removeRecursively() || !QDir().mkpath(folder))
        return false;
    for (auto it = state.cbegin(); it != state.cend(); ++it) {
        QFile file(folder + QLatin1Char('/') + it.key());
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size())
            return false;
    }
    return true;
}

} // namespace folderchanges
