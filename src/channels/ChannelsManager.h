#pragma once

#include <QObject>
#include <QUuid>

namespace managers {

// The list of all channels and of the active ones.
class ChannelsManager : public QObject
{
    Q_OBJECT

public:
    explicit ChannelsManager(QObject *parent = nullptr);

signals:
    void auxChannelDescriptionChanged(int channel, QString description);
    void vadcNameChanged(QUuid id, QString name);
    void calculationChannelNameChanged(QUuid id, QString name);
    void channelIOChanged(QUuid id, bool activeIO);
};

} // namespace managers
