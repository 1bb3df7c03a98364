#pragma once

#include <QObject>

namespace managers {

// The setup saved at the last shutdown.
class DefaultTemplate : public QObject
{
    Q_OBJECT

public:
    explicit DefaultTemplate(QObject *parent = nullptr);

public slots:
    void startCompare();
};

} // namespace managers
