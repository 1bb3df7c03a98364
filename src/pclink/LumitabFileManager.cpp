#include "pclink/LumitabFileManager.h"

#include "Util/Common/OwnerThread.h"
#include "measurement/Measurement.h"
#include "pclink/PcCommand.h"
#include "storage/InternalStorageFileManger.h"
#include "storage/MediaData.h"
#include "storage/StoredFileList.h"
#include "storage/UsbFileManager.h"
#include "templates/Template.h"

#include <QXmlStreamWriter>

namespace managers {

namespace {

// One entry, its attributes always in this order: a QDomElement keeps them in a hash, which
// gave another order from one listing to the next.
void appendItem(QXmlStreamWriter &xml, const QString &tag, const QString &name, const QString &method,
                const QString &date, const QString &size)
{
    if (!LumitabFileManager::isListableName(name))
        return;
    xml.writeEmptyElement(tag);
    xml.writeAttribute(QStringLiteral("Name"), name);
    xml.writeAttribute(QStringLiteral("Method"), method);
    xml.writeAttribute(QStringLiteral("Date"), date);
    xml.writeAttribute(QStringLiteral("Size"), size);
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
    const bool usb = m_usb.isExposed();
    AbstractFileManager &storage = usb ? static_cast<AbstractFileManager &>(m_usb)
                                       : static_cast<AbstractFileManager &>(m_internal);
    QString text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    // No XML declaration: the listing starts with its root element.
    xml.writeStartElement(QStringLiteral("root"));
    xml.writeStartElement(usb ? QStringLiteral("USB") : QStringLiteral("DeviceMemory"));

    xml.writeStartElement(QStringLiteral("Templates"));
    for (Template *t : storage.getTemplateList())
        appendItem(xml, QStringLiteral("Template"), t->fileName(), t->getTemplateMethodTypeQString(),
                   t->getTemplateDate(), t->getTemplateSize());
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("Measurements"));
    for (Measurement *m : storage.getMeasurementList())
        appendItem(xml, QStringLiteral("Measurement"), m->getMeasurementFullName(),
                   m->getMeasurementMethodQString(), m->getMeasurementDate(), m->getMeasurementSize());
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("Media"));
    for (MediaData *d : storage.getMediaDataList())
        appendItem(xml, QStringLiteral("Media"), d->fileName(), d->getMediaDataFileTypeQString().toUpper(),
                   d->getMediaDataDate(), d->getMediaDataSize());
    xml.writeEndElement();

    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    // The writer's formatting puts a line break before the first element too.
    return text.startsWith(QLatin1Char('\n')) ? text.mid(1) : text;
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
