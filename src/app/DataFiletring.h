#pragma once

#include <QObject>
#include <QString>

#include <atomic>

// The display filter setting (low, medium, high, off): its text, its place in the settings store
// and the depth of the value filter that every channel reads.
//
// Lives on the GUI thread. The maintenance request threads read and write displayFilter: the
// setting is an atomic integer, and a write from another thread is handed to the GUI thread, so
// the settings file and the change signals are only touched there.
class DataFiletring : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int displayFilter READ displayFilter WRITE setDisplayFilter NOTIFY displayFilterChanged)
    Q_PROPERTY(QString displayFilterString READ displayFilterString NOTIFY displayFilterStringChanged)

public:
    explicit DataFiletring(QObject *parent = nullptr);

    int displayFilter() const;
    // Stores, persists and announces the value even when it did not change; values outside
    // the enumeration are kept as they are and read as off.
    void setDisplayFilter(int value);
    QString displayFilterString() const;

    // Depth for the current setting: low 1, medium 2, high 3, off and anything else 0. A channel
    // of depth n averages the last 4 * n + 1 readings.
    static int filterDepth();
    static int depthForSetting(int setting);
    static QString textForSetting(int setting);
    // The settings the display screen offers (low, medium, high, off).
    static bool isOption(int setting);

signals:
    void displayFilterChanged();
    void displayFilterStringChanged();

private:
    // One setting for the whole process: the channels ask for the depth without an instance.
    static std::atomic<int> s_displayFilter;
};
