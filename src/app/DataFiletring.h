#pragma once

#include <QObject>

// The display-filter setting as the channels see it: the depth of their value filter.
class DataFiletring : public QObject
{
    Q_OBJECT
public:
    explicit DataFiletring(QObject *parent = nullptr);

    // Depth for the current display-filter setting: low 1, medium 2, high 3, off and anything
    // else 0.
    static int filterDepth();
    static int depthForSetting(int setting);

    // The display-filter setting of the settings store ("Display"/"DisplayFiltering").
    static int displayFilterSetting();
    static void setDisplayFilterSetting(int setting);

signals:
    void displayFilterChanged();
};
