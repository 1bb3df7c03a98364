#pragma once

#include <QObject>

// Number format of the CSV export.
class CSVFormatSettings : public QObject
{
    Q_OBJECT

public:
    explicit CSVFormatSettings(QObject *parent = nullptr);
};
