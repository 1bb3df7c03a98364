/*
 * Keeps the chosen display filter level in one static atomic, loaded from the persistent settings
 * on construction and written back on each change. The getters derive the level's depth and its
 * translated text from that atomic, so they need no lock.
 */
#include "app/DataFiletring.h"

#include "app/DisplayFilteringEnums.h"
#include "app/QmlEnumRegistration.h"
#include "device/PersistentSettings.h"

#include <QThread>
#include <QtQml>

// Until an instance has been constructed, readers get the off level, hence depth 0.
std::atomic<int> DataFiletring::s_displayFilter{DisplayFilteringEnums::DISPLAY_FILETRING_OFF};

DataFiletring::DataFiletring(QObject *parent)
    : QObject(parent)
{
    qmlRegisterUncreatableMetaObject(DisplayFilteringEnums::staticMetaObject,
                                     QmlEnumRegistration::kModule, 1, 0, "DisplayFilteringEnums",
                                     QString::fromLatin1(QmlEnumRegistration::kReason));
    s_displayFilter = managers::PersistentSettings::getInstance()->Display_DisplayFiltering();
}

int DataFiletring::displayFilter() const
{
    return s_displayFilter;
}

void DataFiletring::setDisplayFilter(int value)
{
    // A call from another thread is queued to the object's own thread and returns before the new
    // value is visible.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, value] { setDisplayFilter(value); },
                                  Qt::QueuedConnection);
        return;
    }
    // Stored before the signals, so that directly connected handlers already read the new value.
    s_displayFilter = value;
    managers::PersistentSettings::getInstance()->setDisplay_DisplayFiltering(value);
    emit displayFilterChanged();
    emit displayFilterStringChanged();
}

QString DataFiletring::displayFilterString() const
{
    return textForSetting(s_displayFilter);
}

int DataFiletring::filterDepth()
{
    return depthForSetting(s_displayFilter);
}

bool DataFiletring::isOption(int setting)
{
    // The range test holds only while LOW is the smallest and OFF the largest of the enum's
    // values.
    return setting >= DisplayFilteringEnums::DISPLAY_FILETRING_LOW
           && setting <= DisplayFilteringEnums::DISPLAY_FILETRING_OFF;
}

int DataFiletring::depthForSetting(int setting)
{
    switch (setting) {
    case DisplayFilteringEnums::DISPLAY_FILETRING_LOW: return 1;
    case DisplayFilteringEnums::DISPLAY_FILETRING_MEDIUM: return 2;
    case DisplayFilteringEnums::DISPLAY_FILETRING_HIGH: return 3;
    // Off and unknown settings both give 0, no filtering depth.
    default: return 0;
    }
}

QString DataFiletring::textForSetting(int setting)
{
    switch (setting) {
    case DisplayFilteringEnums::DISPLAY_FILETRING_LOW:
        return QObject::tr("Anzeigefilter Niedrig");
    case DisplayFilteringEnums::DISPLAY_FILETRING_MEDIUM:
        return QObject::tr("Anzeigefilter Mittel");
    case DisplayFilteringEnums::DISPLAY_FILETRING_HIGH:
        return QObject::tr("Anzeigefilter Hoch");
    default:
        return QObject::tr("Anzeigefilter Aus");
    }
}
