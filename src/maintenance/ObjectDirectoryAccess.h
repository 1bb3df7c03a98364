#pragma once

// The managers the object directory's entries read and write, fetched afresh on every access
// through the application object (null while it or the manager does not exist).

#include "app/BacklightManager.h"
#include "app/GuiManager.h"
#include "app/LanguageUpdateList.h"
#include "app/QtApplicationManager.h"
#include "app/TimeDateSettings.h"
#include "app/WiFiConnectivitySettings.h"
#include "measurement/MeasurementEnums.h"
#include "measurement/MeasurementManager.h"
#include "measurement/MeasurementSettings.h"
#include "pclink/WifiManager.h"
#include "storage/UpdateManager.h"

namespace api {
namespace directory {

inline managers::QtApplicationManager *application()
{
    return managers::QtApplicationManager::fromObject();
}

inline GuiManager *guiManager()
{
    managers::QtApplicationManager *app = application();
    return app ? app->guiManager() : nullptr;
}

// A GUI manager's part, e.g. gui<&GuiManager::unitsHandling>.
template <auto Get>
auto gui() -> decltype((std::declval<GuiManager &>().*Get)())
{
    GuiManager *g = guiManager();
    return g ? (g->*Get)() : nullptr;
}

// An application manager's part, e.g. fromApplication<&QtApplicationManager::backlightManager>.
template <auto Get>
auto fromApplication() -> decltype((std::declval<managers::QtApplicationManager &>().*Get)())
{
    managers::QtApplicationManager *a = application();
    return a ? (a->*Get)() : nullptr;
}

inline WiFiConnectivitySettings *wifiSettings() { return gui<&GuiManager::wifiConnectivityHandling>(); }

inline managers::WifiManager *wifiManager()
{
    WiFiConnectivitySettings *wifi = wifiSettings();
    return wifi ? wifi->wifiManager() : nullptr;
}

inline TimeDateSettings *timeDateSettings() { return gui<&GuiManager::timeDateHandling>(); }
inline managers::BacklightManager *backlightManager() { return fromApplication<&managers::QtApplicationManager::backlightManager>(); }
inline managers::UpdateManager *updateManager() { return fromApplication<&managers::QtApplicationManager::updateManager>(); }
inline LanguageUpdateList *languageUpdateList() { return fromApplication<&managers::QtApplicationManager::languageUpdateList>(); }

inline MeasurementSettings *measurementSettings() { return gui<&GuiManager::measurementHandling>(); }

inline MeasurementDataLogger *dataLogger()
{
    MeasurementSettings *settings = measurementSettings();
    return settings ? settings->dataLogger() : nullptr;
}

inline MeasurementManager *measurementManager()
{
    return fromApplication<&managers::QtApplicationManager::measurementManager>();
}

inline MeasurementWriter *measurementWriter()
{
    MeasurementManager *manager = measurementManager();
    return manager ? manager->writer() : nullptr;
}

// What a recording or a waiting trigger rests on is held (MeasurementSettings::configurationHeld:
// from a start until the recording is saved or discarded, through a series' gaps, while the
// engine holds one). On the GUI thread.
inline bool measurementHoldsConfiguration()
{
    if (const MeasurementSettings *settings = measurementSettings())
        return settings->configurationHeld();
    const MeasurementManager *engine = measurementManager();
    return engine && engine->holdsRecording();
}

} // namespace directory
} // namespace api
