#include "app/LanguageUpdateList.h"

LanguageUpdateList::LanguageUpdateList(QObject *parent)
    : QObject(parent)
{
}
