#pragma once

#include <QObject>

namespace managers {

// Assigns the channels of a template to the present sensors.
class TemplateChannelManager : public QObject
{
    Q_OBJECT

public:
    explicit TemplateChannelManager(QObject *parent = nullptr);

public slots:
    void onNewOrRemoveSensorCheck();
};

} // namespace managers
