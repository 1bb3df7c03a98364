// libFuzzer target: the readers of a stored measurement as a stick may bring it. The input is
// cut into a preview index, a data index and the bytes of the preview and data files; the
// preview reads the preview pair, the viewer and the CSV export read the data pair, and the
// CSV file is written from what was read.
#include "FamilyInput.h"
#include "WorkBound.h"

#include "measurement/MeasurementCsvFile.h"
#include "measurement/MeasurementLoadDataList.h"
#include "measurement/MeasurementLoadPreview.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const workbound::Input work({"measurement_reader", 0, workbound::kMaxCpuSeconds});
    // In TMPDIR: run-fuzz.sh gives each run a folder of its own and removes it whatever way the
    // run ends.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/fuzz-reader-XXXXXX"));
    const QString folder = dir.path();
    const QString base = folder + QStringLiteral("/F.dwco");
    familyinput::writeFamily(base, data, size);

    MeasurementLoadPreview preview;
    preview.openMeasurementPreview(folder, QStringLiteral("F"));

    MeasurementLoadDataList viewer;
    viewer.loadDataFromFile(folder + QLatin1Char('/'), QStringLiteral("F"));
    const LoadedChannelTable records = viewer.channelRecords();
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        // Every point appended is counted in its record.
        if (uint64_t(viewer.points(it.key()).size()) != it->pointCount)
            abort();
    }
    viewer.clearItems();

    MeasurementCsvFile csv;
    csv.load(base, QStringLiteral("F"));
    if (!csv.write(folder + QStringLiteral("/F.csv"), QStringLiteral("F"), csv.channels(), csv.startText(),
                   size > 0 ? data[0] & 1 : 0))
        abort();
    return 0;
}
