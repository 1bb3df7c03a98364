/*
 * Keeps one image path and the file name cut from it under a mutex, and signals when a path is
 * set.
 */
#include "storage/ImageProviderKpxAbsolutePath.h"

#include <QMutexLocker>

ImageProviderKpxAbsolutePath::ImageProviderKpxAbsolutePath(QObject *parent)
    : QObject(parent)
{
}

void ImageProviderKpxAbsolutePath::setAbsolutePath(QString path)
{
    {
        QMutexLocker lock(&m_mutex);
        m_absolutePath = path;
        m_fileInfo.setFile(path);
        m_imageName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    }
    // Emitted after the lock is released: a directly connected slot calling a getter would
    // otherwise wait for the mutex its own thread holds.
    emit imageProvider();
    emit loadImageFromKpx();
}

QString ImageProviderKpxAbsolutePath::getAbsolutePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_absolutePath;
}

QString ImageProviderKpxAbsolutePath::getImageName() const
{
    QMutexLocker lock(&m_mutex);
    return m_imageName;
}
