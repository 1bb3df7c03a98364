// libFuzzer target: reads arbitrary bytes as the AUX preset library from a stick, then checks
// that the presets written back read the same again.
#include "WorkBound.h"

#include "inputs/AnalogAuxLibraryFile.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const workbound::Input work({"aux_library", 0, workbound::kMaxCpuSeconds});
    if (size > size_t(AnalogAuxLibraryFile::kMaxBytes))
        return 0; // the library refuses such files before reading them
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const QVector<AnalogAuxDataItem> presets =
        AnalogAuxLibraryFile::presets(AnalogAuxLibraryFile::presetArray(bytes));

    QJsonArray array;
    for (const AnalogAuxDataItem &p : presets)
        array.append(AnalogAuxLibraryFile::toJson(p));
    QJsonObject top;
    top.insert(QLatin1String("auxChannelList"), array);
    const QVector<AnalogAuxDataItem> again =
        AnalogAuxLibraryFile::presets(AnalogAuxLibraryFile::presetArray(AnalogAuxLibraryFile::encode(top)));
    if (again.size() != presets.size())
        abort();
    for (int i = 0; i < presets.size(); ++i) {
        const AnalogAuxDataItem &a = presets[i];
        const AnalogAuxDataItem &b = again[i];
        if (a.name != b.name || a.customUnit != b.customUnit || a.minRange != b.minRange
            || a.maxRange != b.maxRange || a.physicalQuantity != b.physicalQuantity
            || a.signalInputType != b.signalInputType)
            abort();
    }
    return 0;
}
