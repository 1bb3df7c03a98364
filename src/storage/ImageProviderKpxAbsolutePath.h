#pragma once

#include "Util/Common/Singleton.h"

#include <QFileInfo>
#include <QMutex>
#include <QObject>
#include <QString>

// Holds the path of the image the next image view shows. Created on first use, without parent,
// for the rest of the program. Its members lock: the view reads what the list set.
class ImageProviderKpxAbsolutePath : public QObject, public util::Singleton<ImageProviderKpxAbsolutePath>
{
    Q_OBJECT

public:
    explicit ImageProviderKpxAbsolutePath(QObject *parent = nullptr);

signals:
    void imageProvider();
    void loadImageFromKpx();

public slots:
    void setAbsolutePath(QString path);
    QString getAbsolutePath() const;
    QString getImageName() const;

private:
    mutable QMutex m_mutex;
    QString m_absolutePath = QStringLiteral("0");
    QFileInfo m_fileInfo;
    QString m_imageName;
};
