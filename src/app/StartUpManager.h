#pragma once

#include <QObject>
#include <QTimer>

// Ticker of the start-up screen: drives its progress bar and triggers the pre-GUI step on the
// first tick and the main screen and post-GUI step on the eleventh.
class StartUpManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)

public:
    explicit StartUpManager(QObject *parent = nullptr);

    double progress() const { return m_count / 10.0; }
    int tickCount() const { return m_count; }

signals:
    void progressChanged();
    void loadPreGUIClasses();
    void loadMainScreen();
    void loadPostGUIClasses();

public slots:
    void requestProgressUpdate();

private:
    int m_count = 0;
    QTimer *m_ticker = nullptr;
};
