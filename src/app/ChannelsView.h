#pragma once

#include <QObject>

// State of the live channel views.
class ChannelsView : public QObject
{
    Q_OBJECT

public:
    explicit ChannelsView(QObject *parent = nullptr);
};
