#pragma once

#include <QObject>

// The info line of the channel views.
class InfoLineManager : public QObject
{
    Q_OBJECT

public:
    explicit InfoLineManager(QObject *parent = nullptr);

public slots:
    void setInfoLineText(QString newInfoLineText);
    void updateInfoLineText();
};
