#include "Util/Common/ReplacingFile.h"

#include "Util/Common/FileUtils.h"

namespace util {

bool ReplacingFile::open(const QString &path)
{
    drop();
    const std::string target = QFile::encodeName(path).toStdString();
    // The name is new to this process; one a cut left under an earlier process of the same id
    // is passed by.
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_file.setFileName(QFile::decodeName(QByteArray::fromStdString(FileUtils::temporaryName(target))));
        if (m_file.open(QIODevice::ReadWrite | QIODevice::NewOnly)) {
            m_target = path;
            m_failed = false;
            return true;
        }
        if (!m_file.exists())
            break;
    }
    m_file.setFileName(QString());
    return false;
}

bool ReplacingFile::write(const char *data, qint64 size)
{
    if (!m_file.isOpen() || m_file.write(data, size) != size)
        m_failed = true;
    return !m_failed;
}

bool ReplacingFile::commit()
{
    if (!m_file.isOpen())
        return false;
    const bool written = !m_failed && m_file.flush() && FileUtils::syncFile(m_file.handle());
    m_file.close();
    const std::string temporary = QFile::encodeName(m_file.fileName()).toStdString();
    if (!written || m_file.error() != QFileDevice::NoError
        || !FileUtils::renameDurably(temporary, QFile::encodeName(m_target).toStdString())) {
        QFile::remove(m_file.fileName());
        m_file.setFileName(QString());
        return false;
    }
    m_file.setFileName(QString());
    return true;
}

void ReplacingFile::drop()
{
    if (m_file.fileName().isEmpty())
        return;
    m_file.close();
    QFile::remove(m_file.fileName());
    m_file.setFileName(QString());
}

} // namespace util
