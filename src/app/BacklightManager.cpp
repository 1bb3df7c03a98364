/*
 * Turns brightness options, touches and an idle timer into percent messages for the co-processor.
 * Option changes, dimming and waking pass through handleBacklightBrightness, which keeps the level
 * in m_brightness and, while the link is reported up, sends it. The single-shot timer leads to
 * timeoutTouchPress, which saves the level and drops to the minimum; touchEvent puts the saved
 * level back and restarts the wait. The dark display bypasses the level: m_displayDark blocks
 * timeouts and touches until handleDisplayEnableDisable(false) sends the kept brightness again.
 */
#include "app/BacklightManager.h"

#include "app/QtApplicationManager.h"
#include "device/CM33PersistentSettings.h"
#include "device/PersistentSettings.h"

#include <QTimer>

#include <array>

namespace managers {

namespace {

struct BrightnessOption
{
    double level;
    const char *text;
};

// Option 0 is labelled "0%" but lights at 10 %: a level of 0 only darkens the display.
constexpr std::array<BrightnessOption, 5> kBrightness{{
    {0.1, "0%"}, {0.25, "25%"}, {0.5, "50%"}, {0.75, "75%"}, {1.0, "100%"},
}};

struct DimmingOption
{
    int intervalMs;
    const char *text;
};

constexpr std::array<DimmingOption, 4> kDimming{{
    {60000, "1 min"}, {600000, "10 min"}, {1800000, "30 min"}, {3600000, "60 min"},
}};

// An option outside the table falls back to entry 4, so a stray value lights at 100 % instead of
// reading past the array.
const BrightnessOption &brightnessOf(int option)
{
    return kBrightness[option >= 0 && option < int(kBrightness.size()) ? option : 4];
}

// kDimmingOff (4) and kDisplayDark (5) lie past the table's end and so count as untimed; check
// this before indexing kDimming.
bool isTimedDimming(int option)
{
    return option >= 0 && option < int(kDimming.size());
}

} // namespace

bool BacklightManager::isBrightnessOption(int option)
{
    return option >= 0 && option < int(kBrightness.size());
}

// The timer is created last, so the dimming option is assigned directly here:
// setDimmingIntervalOption would use the timer while it is still null. m_linkUp is false during
// construction, so handleBacklightEnabled just records the flag and sends nothing.
BacklightManager::BacklightManager(QObject *parent)
    : QObject(parent)
{
    if (auto *app = QtApplicationManager::fromObject(parent))
        app->setContextProperty(QStringLiteral("backlightManager"), this);

    // Without the co-processor's data a new device starts at full brightness.
    CM33PersistentSettings *data = coProcessorData();
    m_backlightBrightnessOption = optionForPercent(data ? data->persistentWord8() : 100);
    m_brightness = brightnessOf(m_backlightBrightnessOption).level;
    m_savedBrightness = m_brightness;
    setBrightnessString(QString::fromLatin1(brightnessOf(m_backlightBrightnessOption).text));

    handleBacklightEnabled(PersistentSettings::getInstance()->Backlight_Enabled());

    // A stored option outside the table shows "Aus" and dims nothing.
    m_dimmingIntervalOption = storedDimmingOption();
    if (isTimedDimming(m_dimmingIntervalOption)) {
        m_dimmingIntervalMs = kDimming[m_dimmingIntervalOption].intervalMs;
    }
    retranslate();

    m_dimmingTimer = new QTimer(this);
    m_dimmingTimer->setSingleShot(true);
    connect(m_dimmingTimer, &QTimer::timeout, this, &BacklightManager::timeoutTouchPress);
    if (isTimedDimming(m_dimmingIntervalOption))
        m_dimmingTimer->start(m_dimmingIntervalMs);
}

int BacklightManager::optionForPercent(int percent)
{
    switch (percent) {
    case 10: return 0;
    case 25: return 1;
    case 50: return 2;
    case 75: return 3;
    default: return 4;
    }
}

int BacklightManager::storedDimmingOption()
{
    const int stored = PersistentSettings::getInstance()->Backlight_Dimming();
    return isTimedDimming(stored) ? stored : kDimmingOff;
}

CM33PersistentSettings *BacklightManager::coProcessorData() const
{
    if (auto *app = QtApplicationManager::fromObject(parent()))
        return app->cm33PersistentSettings();
    return parent() ? parent()->findChild<CM33PersistentSettings *>(QString(), Qt::FindDirectChildrenOnly)
                    : nullptr;
}

// The null check covers calls made while the constructor has not yet created the timer.
bool BacklightManager::dimmingTimerActive() const
{
    return m_dimmingTimer && m_dimmingTimer->isActive();
}

void BacklightManager::setDisplayDimmingString(const QString &value)
{
    m_displayDimmingString = value;
    emit displayDimmingStringChanged();
}

void BacklightManager::setBrightnessString(const QString &value)
{
    m_brightnessString = value;
    emit brightnessStringChanged();
}

// --- sending ----------------------------------------------------------------------------------

void BacklightManager::sendPercent(quint16 percent)
{
    // The percent travels as two bytes, low byte first: 100 becomes 0x64 0x00. An installed sink
    // replaces the application object's route.
    QByteArray payload(2, '\0');
    payload[0] = char(percent & 0xFF);
    payload[1] = char(percent >> 8);
    if (m_frameSink) {
        m_frameSink(kBacklightMethodId, payload);
        return;
    }
    if (auto *app = QtApplicationManager::fromObject(parent()))
        app->sendDataToCM33(kBacklightMethodId, payload.size(), payload.constData());
}

void BacklightManager::sendBrightnessToCM33()
{
    // A disabled backlight sends 10 rather than 0, because 0 would darken the display.
    // m_brightness is left alone, so enabling it again returns to the former level.
    const quint16 percent = m_enabled ? quint16(unsigned(m_brightness * 100)) : quint16(kDisabledPercent);
    if (CM33PersistentSettings *data = coProcessorData())
        data->setPersistentWord8(percent); // rewrites the file only when the word changes
    sendPercent(percent);
}

void BacklightManager::sendDisplayOff()
{
    sendPercent(0);
}

// --- levels -----------------------------------------------------------------------------------

void BacklightManager::openAMPCommunicationStatus(bool status)
{
    // Gates the two level handlers; handleDisplayEnableDisable sends regardless of it.
    m_linkUp = status;
}

void BacklightManager::handleBacklightEnabled(bool status)
{
    m_enabled = status;
    if (m_linkUp)
        sendBrightnessToCM33();
}

void BacklightManager::handleBacklightBrightness(double brightness)
{
    // Raising low levels to 0.1 keeps this path from switching the display off; a percent of 0
    // goes out through sendDisplayOff alone.
    m_brightness = brightness < kMinimumLevel ? kMinimumLevel : brightness;
    if (m_linkUp)
        sendBrightnessToCM33();
}

void BacklightManager::setBacklightBrightnessOption(int value)
{
    m_backlightBrightnessOption = value;
    emit backlightBrightnessOptionChanged();
    handleBacklightBrightness(brightnessOf(value).level);
    setBrightnessString(QString::fromLatin1(brightnessOf(value).text));
}

// --- dimming ----------------------------------------------------------------------------------

void BacklightManager::setDimmingIntervalOption(int value)
{
    // Only the table's options: an unknown one has no interval to run the timer with.
    if (value < 0 || value > kDisplayDark) {
        // The option has not changed, but the signal makes a bound control read the kept value
        // again and drop the rejected one.
        emit dimmingIntervalOptionChanged();
        return;
    }
    m_dimmingIntervalOption = value;
    // The dark state stays in memory and is not written to the settings, so storedDimmingOption
    // still returns the user's choice afterwards.
    if (value == kDisplayDark) {
        m_dimmingIntervalMs = 5;
        emit dimmingIntervalOptionChanged();
        return;
    }
    // Every touch comes here with the stored option: the settings file (a whole-file write)
    // is rewritten only when the option really changes.
    PersistentSettings *store = PersistentSettings::getInstance();
    if (store->Backlight_Dimming() != value)
        store->setBacklight_Dimming(value);
    if (isTimedDimming(value)) {
        m_dimmingIntervalMs = kDimming[value].intervalMs;
        m_dimmingTimer->start(m_dimmingIntervalMs);
    } else {
        m_dimmingTimer->stop();
    }
    retranslate();
    emit dimmingIntervalOptionChanged();
}

void BacklightManager::retranslate()
{
    // While the display is dark the text still names the option it returns to.
    if (m_dimmingIntervalOption == kDisplayDark)
        return;
    setDisplayDimmingString(isTimedDimming(m_dimmingIntervalOption)
                                ? QString::fromLatin1(kDimming[m_dimmingIntervalOption].text)
                                : tr("Aus"));
}

void BacklightManager::timeoutTouchPress()
{
    // Dimming a dark display would send 10 % and light it again.
    if (m_displayDark)
        return;
    m_dimmed = true;
    // Must be saved before the next call overwrites m_brightness: at 75 % this keeps 0.75 while
    // the level falls to 0.1, and the next touch restores 0.75.
    m_savedBrightness = m_brightness;
    handleBacklightBrightness(kMinimumLevel);
}

void BacklightManager::touchEvent()
{
    // A touch on the dark display leaves it dark: only switching it on brings the level back.
    if (m_displayDark)
        return;
    if (m_dimmingIntervalOption != kDimmingOff && m_dimmingIntervalOption != kDisplayDark)
        m_dimmingTimer->start(m_dimmingIntervalMs);
    if (m_dimmed) {
        m_dimmed = false;
        m_brightness = m_savedBrightness;
        handleBacklightBrightness(m_savedBrightness);
    }
    // Brings the user's option back after a dark phase, when the option in force is still
    // kDisplayDark, and restarts the timer if that option is a timed one.
    setDimmingIntervalOption(storedDimmingOption());
}

// True makes the display dark, false lights it again. The timer is stopped so that no timeout is
// left pending, and m_brightness is kept for the way back.
void BacklightManager::handleDisplayEnableDisable(bool status)
{
    if (status) {
        m_displayDark = true;
        m_dimmingTimer->stop();
        sendDisplayOff();
        setDimmingIntervalOption(kDisplayDark);
    } else {
        m_displayDark = false;
        // Dimming is not rearmed here: the option remains kDisplayDark until the next touch loads
        // the stored one.
        sendBrightnessToCM33();
    }
}

void BacklightManager::stopTouchMonitoring()
{
    m_dimmed = false;
    m_dimmingTimer->stop();
}

void BacklightManager::starTouchMonitoring()
{
    // The option decides, not the interval: m_dimmingIntervalMs keeps its old value when dimming
    // is turned off.
    if (m_dimmingIntervalOption != kDimmingOff)
        m_dimmingTimer->start(m_dimmingIntervalMs);
}

} // namespace managers
