// libFuzzer target: a measurement file family as a stick may bring it. The input is cut into a
// preview index, a data index and the bytes of the preview and data files; the family is listed
// (the method read from the preview pair) and the data file read through its index.
#include "FamilyInput.h"
#include "WorkBound.h"

#include "measurement/Measurement.h"
#include "measurement/MeasurementDataFile.h"
#include "measurement/MeasurementIndexFile.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const workbound::Input work({"measurement_family", 0, workbound::kMaxCpuSeconds});
    static QTemporaryDir dir;
    const QString base = dir.path() + QStringLiteral("/F.dwco");
    familyinput::writeFamily(base, data, size);

    managers::Measurement entry(base);
    const int method = entry.getMeasurementMethod();
    if (method < 0 || method > 2 || entry.getMeasurementMethodQString().isEmpty())
        abort(); // a complete family always shows a method text

    QString id;
    std::vector<MeasurementIndexFile::Entry> entries;
    std::vector<std::shared_ptr<wrapper::Obj>> blocks;
    if (MeasurementIndexFile::read(base + QStringLiteral(".index"), id, entries))
        MeasurementDataFile::readBlocks(base, entries, blocks);
    return 0;
}
