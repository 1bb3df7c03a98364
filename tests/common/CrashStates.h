#pragma once

#include "Util/Common/FileCalls.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

// Every state a power cut leaves of a writer's folders (the file calls' crash mode): a cut before
// each file call and after the last one, keeping of the steps since the last sync of their file or
// folder none, each prefix or all (on request also other subsets: a file system that keeps no
// order). The operation tells each answer it gave with answered(): a state is judged against the
// answers given before its cut, and one state is judged once per number of answers.
class CrashStates
{
public:
    // The folders watched (a folder given inside another given one is a name of that one too:
    // one not there yet is made by the operation, and lost with its parent's names).
    explicit CrashStates(std::vector<std::string> folders, bool subsets = false)
        : m_folders(std::move(folders))
        , m_subsets(subsets)
    {
    }

    // Runs the operation under the record. In it, answered() marks an answer given (after the
    // reply, the return value, the message).
    void record(const std::function<void()> &operation)
    {
        util::FileCalls::startCrashRecord(m_folders);
        operation();
        m_points = util::FileCalls::stopCrashRecord();
    }
    // A mark in the record: a look at the first folder, under a name no writer makes.
    void answered()
    {
        struct stat st {};
        util::FileCalls::stat(AT_FDCWD, m_folders.front() + "/.answer-mark", &st);
    }

    // Writes each distinct state and asks judge (with the number of answers given before the
    // cut) what is wrong with it: an empty text is fine. The failures, the first few told.
    QStringList judge(const std::function<QString(int answers)> &judge)
    {
        QStringList failures;
        std::set<std::pair<std::string, int>> tried;
        const unsigned seed = 1;
        int answers = 0;
        m_trials = 0;
        for (int point = 0; point < m_points; ++point) {
            const std::string call = util::FileCalls::crashPointCall(point);
            // The look before the mark's call is the state after that answer.
            if (call == "stat .answer-mark")
                ++answers;
            const int variants = util::FileCalls::crashVariants(point, m_subsets, seed);
            for (int variant = 0; variant < variants; ++variant) {
                if (!tried.insert({util::FileCalls::crashState(point, variant, m_subsets, seed), answers}).second)
                    continue;
                ++m_trials;
                if (!util::FileCalls::realiseCrash(point, variant, m_subsets, seed)) {
                    failures << QStringLiteral("cut before %1: the state could not be written").arg(QString::fromStdString(call));
                    continue;
                }
                const QString problem = judge(answers);
                if (!problem.isEmpty())
                    failures << QStringLiteral("cut before %1 (point %2 of %3, %4 answered), variant %5 of %6: %7")
                                        .arg(QString::fromStdString(call))
                                        .arg(point)
                                        .arg(m_points)
                                        .arg(answers)
                                        .arg(variant)
                                        .arg(variants)
                                        .arg(problem);
            }
        }
        return failures;
    }

    int points() const { return m_points; }
    int trials() const { return m_trials; }

    // The files of a folder (hidden ones too) by name; none for a folder that is not there.
    static QMap<QString, QByteArray> filesIn(const QString &folder)
    {
        QMap<QString, QByteArray> out;
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            QFile file(folder + QLatin1Char('/') + name);
            if (file.open(QIODevice::ReadOnly))
                out.insert(name, file.readAll());
        }
        return out;
    }

    // The failures as one message: how many, and the first few.
    static QString told(const QStringList &failures, int trials)
    {
        return QStringLiteral("%1 of %2 crash states: ").arg(failures.size()).arg(trials)
               + failures.mid(0, 4).join(QStringLiteral("; "));
    }

private:
    std::vector<std::string> m_folders;
    bool m_subsets;
    int m_points = 0;
    int m_trials = 0;
};
