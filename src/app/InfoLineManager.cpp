/*
 * Keeps one line of text, announces each assignment, and clears it by assigning an empty string.
 */
#include "app/InfoLineManager.h"

InfoLineManager::InfoLineManager(QObject *parent)
    : QObject(parent)
{
}

void InfoLineManager::setInfoLineText(QString newInfoLineText)
{
    m_infoLineText = std::move(newInfoLineText);
    emit infoLineTextChanged();
}

void InfoLineManager::updateInfoLineText()
{
    setInfoLineText(QString());
}
