#pragma once

#include <QObject>
#include <QString>

// The info line in the title bar of the tile views: the recommended name of the running
// measurement, empty otherwise. GUI thread only.
class InfoLineManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString infoLineText READ infoLineText WRITE setInfoLineText NOTIFY infoLineTextChanged)

public:
    explicit InfoLineManager(QObject *parent = nullptr);

signals:
    void infoLineTextChanged();

public slots:
    QString infoLineText() const { return m_infoLineText; }
    // Stores the text and always announces it.
    void setInfoLineText(QString newInfoLineText);
    // Clears the text when a measurement ends.
    void updateInfoLineText();

private:
    QString m_infoLineText;
};
