#include "pclink/LumitabFileManager.h"

#include "Util/Common/OwnerThread.h"
#include "measurement/Measurement.h"
#include "pclink/PcCommand.h"
#include "storage/InternalStorageFileManger.h"
#include "storage/MediaData.h"
#include "storage/StoredFileList.h"
#include "storage/UsbFileManager.h"
#include "templates/Template.h"

#include <QDomDocument>

namespace managers {

namespace {

void appendItem(QDomDocument &doc, QDomElement &folder, const QString &tag, const QString &name,
                const QString &method, const QString &date, const QString &size)
{
    if (!LumitabFileManager::isListableName(name))
        return;
    QDomElement item = doc.createElement(tag);
    item.setAttribute(QStringLiteral("Name"), name);
    item.setAttribute(QStringLiteral("Method"), method);
    item.setAttribute(QStringLiteral("Date"), date);
    item.setAttribute(QStringLiteral("Size"), size);
    folder.appendChild(item);
}

} // namespace

LumitabFileManager::LumitabFileManager()
    : QObject(nullptr)
    , m_internal(*InternalStorageFileManger::getInstance())
    , m_usb(*UsbFileManager::getInstance())
{
}

bool LumitabFileManager::isListableName(const QString &name)
{
    // A listed name must reach its file: a download or a delete reads the name its request
    // gives as storedFileName does, which takes no control character at all (tab, line feed and
    // carriage return included, though XML could carry them), and its text is split at ":".
    return !name.contains(QLatin1Char(':')) && PcCommand::storedFileName(name) == name
           && storedfiles::isXmlText(name);
}

QString LumitabFileManager::getFileListXml()
{
    // The list items belong to the storage managers' thread; read them there.
    return util::callOnOwnerThread(&m_internal, [this] { return buildFileListXml(); });
}

QString LumitabFileManager::buildFileListXml()
{
    // Every entry under the name its file has: the name that reaches it in a download or a
    // delete, in any letter case it was stored in.
    QDomDocument doc(QStringLiteral("File Manager"));
    QDomElement root = doc.createElement(QStringLiteral("root"));
    const bool usb = m_usb.isExposed();
    AbstractFileManager &storage = usb ? static_cast<AbstractFileManager &>(m_usb)
                                       : static_cast<AbstractFileManager &>(m_internal);
    QDomElement storageElement =
        doc.createElement(usb ? QStringLiteral("USB") : QStringLiteral("DeviceMemory"));

    QDomElement templates = doc.createElement(QStringLiteral("Templates"));
    storageElement.appendChild(templates);
    for (Template *t : storage.getTemplateList())
        appendItem(doc, templates, QStringLiteral("Template"), t->fileName(),
                   t->getTemplateMethodTypeQString(), t->getTemplateDate(), t->getTemplateSize());

    QDomElement measurements = doc.createElement(QStringLiteral("Measurements"));
    storageElement.appendChild(measurements);
    for (Measurement *m : storage.getMeasurementList())
        appendItem(doc, measurements, QStringLiteral("Measurement"), m->getMeasurementFullName(),
                   m->getMeasurementMethodQString(), m->getMeasurementDate(),
                   m->getMeasurementSize());

    QDomElement media = doc.createElement(QStringLiteral("Media"));
    storageElement.appendChild(media);
    for (MediaData *d : storage.getMediaDataList()) {
        const QString type = d->getMediaDataFileTypeQString();
        appendItem(doc, media, QStringLiteral("Media"), d->fileName(), type.toUpper(),
                   d->getMediaDataDate(), d->getMediaDataSize());
    }

    root.appendChild(storageElement);
    doc.appendChild(root);
    // The document-type line never reaches the PC.
    const QString text = doc.toString(1);
    const int firstLineEnd = text.indexOf(QLatin1Char('\n'));
    return firstLineEnd < 0 ? text : text.mid(firstLineEnd + 1);
}

bool LumitabFileManager::requestDeleteFile(int storage, int type, QString name, QString path)
{
    AbstractFileManager *target = nullptr;
    if (storage == 0)
        target = &m_internal;
    else if (storage == 1 || storage == 2)
        target = &m_usb;
    if (!target)
        return false;
    return QMetaObject::invokeMethod(target, "lumitabRequestDeleteFile", Qt::QueuedConnection,
                                     Q_ARG(int, type), Q_ARG(QString, name), Q_ARG(QString, path));
}

} // namespace managers
