#pragma once

// A recording's four files: their names, bounded reading of indexes, looks that fail. Internal to
// the storage steps; callers use measurement/MeasurementSaveRecovery.h.

#include "measurement/MeasurementSaveRecovery.h"
#include "measurement/MeasurementIndexFile.h"
#include "Util/Cbor/CborCodec.h"
#include "Util/Common/FileCalls.h"
#include "Util/Common/FileUtils.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace MeasurementSaveRecovery {

enum Member { Data, Preview, DataIndex, PreviewIndex, MemberCount };

QString extensionOf(int member);

// The members in the order a save renames them into place.
constexpr std::array<int, MemberCount> kPublishOrder{Preview, DataIndex, PreviewIndex, Data};

struct Family
{
    std::array<bool, MemberCount> final{};
    std::array<bool, MemberCount> temporary{};
};

// "X.dwco.index" gives the family X and its data index; false for a name of no family.
bool splitMemberName(const QString &name, QString &base, int &member,
                     Qt::CaseSensitivity letterCase = Qt::CaseSensitive);

// Counts the looks of this thread (an open, a stat or a read of the rename's and the delete's
// repair) that answered an error other than "no such file": such a look tells nothing, and a
// step decided while one failed is not taken.
extern thread_local unsigned failedLooks;

// Whether an open or a stat that failed answered an error of the file system (counted), not
// that there is no such file or a link is at the name.
bool lookFailed();

bool readIndex(const QString &path, QString &id, std::vector<MeasurementIndexFile::Entry> &entries);

// Whether the blocks of the file lie one after the other from its first to its last byte,
// the last one a checksum block; its value goes to checksum.
bool coversFile(const QString &path, const std::vector<MeasurementIndexFile::Entry> &entries,
                quint32 &checksum);

bool removeFile(const QString &path);

QStringList listedIn(const QDir &dir);

// Whether name is the step name (FileUtils::FamilyStep) of a recording's file: its step, the
// recording and the file it names.
bool splitStepName(const QString &name, util::FileUtils::FamilyStep &step, QString &base, int &member,
                   Qt::CaseSensitivity letterCase);

// Whether a file (or link) is at path. A look that fails counts as there (nothing is made at a
// name that may be taken) and sets *failed: it tells nothing.
bool isThere(const QString &path, bool *failed = nullptr);

std::string encoded(const QString &name);

int openFolder(const QDir &dir);

bool syncAt(int folder);

QStringList entriesAt(int folder);

// The step name of the file that no file of the folder takes, in any letter case (one name on
// FAT): its plain form, else the first free numbered one.
QString freeStepName(const QStringList &entries, const QString &file, util::FileUtils::FamilyStep step);

QString memberPath(const QDir &dir, const QString &name, int member);

QString indexId(const QDir &dir, const QString &name, std::vector<MeasurementIndexFile::Entry> *entries = nullptr);

// Synced, a second time where the first fails: false when it cannot be.
bool syncDir(const QDir &dir);

// Whether both paths name one regular file (one device and inode) with more names than one.
bool sameFile(const QString &a, const QString &b);

} // namespace MeasurementSaveRecovery
