#include "app/CSVFormatSettings.h"

CSVFormatSettings::CSVFormatSettings(QObject *parent)
    : QObject(parent)
{
}
