#pragma once

#include <QObject>
#include <QString>

// Number format of the CSV export: 0 decimal comma, 1 decimal point ("DeviceInfo" "CsvFormat").
// GUI thread; writes from other threads are run there (queued and waited for).
class CSVFormatSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int csvFormat READ csvFormat WRITE setCsvFormat NOTIFY csvFormatChanged)
    Q_PROPERTY(QString csvFormatString READ csvFormatString WRITE setCsvFormatString NOTIFY csvFormatStringChanged)

public:
    explicit CSVFormatSettings(QObject *parent = nullptr);

    int csvFormat() const { return m_csvFormat; }
    void setCsvFormat(int format);
    QString csvFormatString() const { return m_csvFormatString; }
    void setCsvFormatString(QString text);
    // Sets the shown text anew in the language now loaded.
    void retranslate();

signals:
    void csvFormatChanged();
    void csvFormatStringChanged();

private:
    int m_csvFormat = 0;
    QString m_csvFormatString;
};
