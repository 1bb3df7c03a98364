#include "app/TimeDateSettings.h"

TimeDateSettings::TimeDateSettings(QObject *parent)
    : QObject(parent)
{
}

void TimeDateSettings::handleRTCTimeDateLost(managers::ModuleListCode moduleIndex, int errorCodes)
{
}

void TimeDateSettings::setTimeDateLumitab(QString timeDate)
{
}

bool TimeDateSettings::checkPowerFailure()
{
    return false;
}
