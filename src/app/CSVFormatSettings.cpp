/*
 * Loads the CSV number format from the persistent settings and, on each change, stores it back,
 * rebuilds its translated name and announces both.
 */
#include "app/CSVFormatSettings.h"

#include "Util/Common/OwnerThread.h"
#include "device/PersistentSettings.h"

CSVFormatSettings::CSVFormatSettings(QObject *parent)
    : QObject(parent)
{
    // Goes through the setter, so construction also writes the loaded value back.
    setCsvFormat(managers::PersistentSettings::getInstance()->DeviceInfo_CsvFormat());
}

void CSVFormatSettings::setCsvFormat(int format)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, format] { return setCsvFormat(format); });
    m_csvFormat = format;
    managers::PersistentSettings::getInstance()->setDeviceInfo_CsvFormat(format);
    retranslate();
    emit csvFormatChanged();
}

void CSVFormatSettings::retranslate()
{
    // Only 1 gives the point; every other value shows the comma.
    setCsvFormatString(m_csvFormat == 1 ? tr("Punkt") : tr("Komma"));
}

void CSVFormatSettings::setCsvFormatString(QString text)
{
    m_csvFormatString = text;
    emit csvFormatStringChanged();
}
