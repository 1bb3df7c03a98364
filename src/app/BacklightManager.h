#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QTimer;
class CM33PersistentSettings;

namespace managers {

// The display backlight: its brightness option, the dimming after a time without touch, and the
// dark display of the power menu. The co-processor drives the backlight; it gets the level in
// percent as message 52, and the last level sent is kept in word 8 of the co-processor's
// persistent data, from which the next start takes its brightness option.
//
// GUI thread only (the link's status arrives queued).
class BacklightManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int backlightBrightnessOption READ backlightBrightnessOption WRITE setBacklightBrightnessOption NOTIFY backlightBrightnessOptionChanged)
    Q_PROPERTY(int dimmingIntervalOption READ dimmingIntervalOption WRITE setDimmingIntervalOption NOTIFY dimmingIntervalOptionChanged)
    Q_PROPERTY(QString displayDimmingString READ displayDimmingString WRITE setDisplayDimmingString NOTIFY displayDimmingStringChanged)
    Q_PROPERTY(QString brightnessString READ brightnessString WRITE setBrightnessString NOTIFY brightnessStringChanged)

public:
    static constexpr int kBacklightMethodId = 52;
    static constexpr int kDisabledPercent = 10;
    static constexpr int kDimmingOff = 4;     // "Aus": the display is never dimmed
    static constexpr int kDisplayDark = 5;    // the display is switched off
    static constexpr double kMinimumLevel = 0.1;

    // The options the display settings offer: brightness 0-100 % in five steps, dimming after
    // 1 to 60 minutes or off (the dark display is the program's own, never chosen).
    static bool isBrightnessOption(int option);
    static bool isDimmingOption(int option) { return option >= 0 && option <= kDimmingOff; }

    // Sends one message to the co-processor (method id, payload); by default through the
    // application object.
    using FrameSink = std::function<void(int methodId, const QByteArray &payload)>;

    // Reads word 8 of the co-processor's persistent data (the application object's, else a
    // sibling under the same parent) and the backlight keys of the settings store.
    explicit BacklightManager(QObject *parent = nullptr);

    void setFrameSink(FrameSink sink) { m_frameSink = std::move(sink); }

    // The option a stored percent value starts with: 10, 25, 50, 75 give 0 to 3, others 4.
    static int optionForPercent(int percent);

    int backlightBrightnessOption() const { return m_backlightBrightnessOption; }
    void setBacklightBrightnessOption(int value);
    QString displayDimmingString() const { return m_displayDimmingString; }
    void setDisplayDimmingString(const QString &value);
    // Sets the dimming text anew in the language now loaded.
    void retranslate();
    QString brightnessString() const { return m_brightnessString; }
    void setBrightnessString(const QString &value);
    double brightness() const { return m_brightness; }
    bool dimmed() const { return m_dimmed; }
    int dimmingIntervalMs() const { return m_dimmingIntervalMs; }
    bool dimmingTimerActive() const;

signals:
    void dimmingIntervalOptionChanged();
    void displayDimmingStringChanged();
    void backlightBrightnessOptionChanged();
    void brightnessStringChanged();

public slots:
    void handleBacklightEnabled(bool status);
    void handleBacklightBrightness(double brightness);
    void openAMPCommunicationStatus(bool status);
    void timeoutTouchPress();
    void touchEvent();
    void stopTouchMonitoring();
    void starTouchMonitoring();
    void setDimmingIntervalOption(int value);
    int dimmingIntervalOption() const { return m_dimmingIntervalOption; }
    void handleDisplayEnableDisable(bool status);

private:
    void sendBrightnessToCM33();
    void sendDisplayOff();
    void sendPercent(quint16 percent);
    CM33PersistentSettings *coProcessorData() const;
    static int storedDimmingOption();

    bool m_enabled = true;
    bool m_dimmed = false;
    bool m_linkUp = false;
    bool m_displayDark = false;
    int m_backlightBrightnessOption = 4;
    double m_brightness = 1.0;
    double m_savedBrightness = 1.0;
    QString m_brightnessString;
    QTimer *m_dimmingTimer = nullptr;
    QString m_displayDimmingString;
    int m_dimmingIntervalMs = 0;
    int m_dimmingIntervalOption = kDimmingOff;
    FrameSink m_frameSink;
};

} // namespace managers
