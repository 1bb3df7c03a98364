#pragma once

#include <QObject>

namespace managers {

// Display backlight level and switching.
class BacklightManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int backlightBrightnessOption READ backlightBrightnessOption WRITE
                   setBacklightBrightnessOption NOTIFY backlightBrightnessOptionChanged)

public:
    explicit BacklightManager(QObject *parent = nullptr);

    // The brightness option (0-4 for 0 % to 100 %), kept as given.
    int backlightBrightnessOption() const { return m_backlightBrightnessOption; }
    void setBacklightBrightnessOption(int option);

signals:
    void backlightBrightnessOptionChanged();

public slots:
    void handleBacklightEnabled(bool enabled);
    void touchEvent();
    void openAMPCommunicationStatus(bool status);
    void handleDisplayEnableDisable(bool value);

private:
    int m_backlightBrightnessOption = 4;
};

} // namespace managers
