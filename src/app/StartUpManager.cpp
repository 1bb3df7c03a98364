#include "app/StartUpManager.h"

#include "app/TestHolds.h"

StartUpManager::StartUpManager(QObject *parent)
    : QObject(parent)
    , m_ticker(new QTimer(this))
{
    m_ticker->setInterval(300);
    connect(m_ticker, &QTimer::timeout, this, &StartUpManager::requestProgressUpdate);
    m_ticker->start();
}

void StartUpManager::requestProgressUpdate()
{
    const int before = m_count++;
    if (before == 0)
        emit loadPreGUIClasses();
    if (m_count > 10) {
        // The post-GUI step deletes this object later; tick no more meanwhile, so that the
        // main screen and the post-GUI step are requested once only.
        m_ticker->stop();
        testholds::whenReleased("main-screen", this, [this] {
            emit loadMainScreen();
            emit loadPostGUIClasses();
        });
        return;
    }
    emit progressChanged();
}
