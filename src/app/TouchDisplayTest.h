#pragma once

#include <QObject>

// The touch and display test of the maintenance functions.
class TouchDisplayTest : public QObject
{
    Q_OBJECT

public:
    explicit TouchDisplayTest(QObject *parent = nullptr);
};
