#pragma once

#include <QObject>

namespace managers {

// Display backlight level and switching.
class BacklightManager : public QObject
{
    Q_OBJECT

public:
    explicit BacklightManager(QObject *parent = nullptr);

public slots:
    void handleBacklightEnabled(bool enabled);
    void touchEvent();
    void openAMPCommunicationStatus(bool status);
    void handleDisplayEnableDisable(bool value);
};

} // namespace managers
