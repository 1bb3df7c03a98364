#include "app/KeyboardSettings.h"

KeyboardSettings::KeyboardSettings(QObject *parent)
    : QObject(parent)
{
}
