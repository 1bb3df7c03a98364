/*
 * Collects pop-up messages and questions in a waiting queue and shows them one by one through
 * m_shown, which the QML properties read. Both add slots end in enqueue, which drops duplicates,
 * lets a more urgent message take the bar, limits the queue and logs the code. Unless it is
 * replaced, a message leaves the bar through closePopUpMessage, called by the timer, a key, a
 * withdrawal or a removal request, and that brings up the next one.
 */
#include "app/PopUpManager.h"

#include "platform/DevicePath.h"
#include "platform/SystemCommandRunner.h"
#include "Util/Common/FileUtils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace managers {

PopUpManager::PopUpManager(QObject *parent)
    : QObject(parent)
{
    // The same idle values that closePopUpMessage restores.
    m_shown.module = ModuleNone;
    m_shown.errorCode = -1;
    m_closeTimer.setSingleShot(true);
    m_closeTimer.setInterval(CloseAfterMs);
    connect(&m_closeTimer, &QTimer::timeout, this, &PopUpManager::closePopUpMessage);

    // Texts sent by the co-processor side of the program; listed here so that they are part
    // of the translation catalogue.
    tr("Überstrom an USB Host erkannt");
    tr("Batterie war leer. Bitte Zeit/Datum überprüfen.");
    tr("Batterie lädt");
    tr("Systemneustart…");
    tr("Gerätetemperatur zu hoch");
    tr("USB-Stick nicht eingesteckt. CAN DB nicht gespeichert");
    tr("Sensor während Messung verloren.");
    tr("Nach neuen Sprachdateien suchen…");
    tr("Keine neue Sprachdatei gefunden.");
    tr("Firmware Update gefunden.");
    tr("Firmware update auf Vxx.yy.zz durchgeführt");
}

QString PopUpManager::type() const
{
    switch (m_shown.type) {
    case InProgress: return QStringLiteral("InProgress");
    case Information: return QStringLiteral("Information");
    case Warning: return QStringLiteral("Warning");
    case Error: return QStringLiteral("Error");
    default: return QString();
    }
}

void PopUpManager::handleAddNewPopUpMessage(QString message, MessageType messageType,
                                            bool confirmation, ModuleListCode moduleIndex,
                                            int errorCode)
{
    // The lambda holds copies of the arguments, so the call can run later on this object's thread,
    // where the comparison no longer diverts it.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this,
            [=] { handleAddNewPopUpMessage(message, messageType, confirmation, moduleIndex, errorCode); },
            Qt::QueuedConnection);
        return;
    }

    if (messageType == RemoveInProgress) {
        // A shown progress message is matched by module and code, the waiting ones below by their
        // text. When the shown one matches, the waiting ones stay.
        if (m_showMessage && m_shown.type == InProgress && m_shown.module == moduleIndex
            && m_shown.errorCode == errorCode) {
            closePopUpMessage();
            return;
        }
        // Runs backwards, so a removal only shifts entries that were already checked.
        for (int i = m_queue.size() - 1; i >= 0; --i) {
            if (m_queue.at(i).type == InProgress && m_queue.at(i).message == message)
                m_queue.removeAt(i);
        }
        return;
    }

    enqueue(PopUpMessageEntry{message, messageType, moduleIndex, errorCode, confirmation, false});
}

void PopUpManager::handleAddNewQuestion(QString message, MessageType messageType,
                                        ModuleListCode moduleIndex, int errorCode)
{
    enqueue(PopUpMessageEntry{message, messageType, moduleIndex, errorCode, true, true});
}

void PopUpManager::enqueue(const PopUpMessageEntry &entry)
{
    // Equal text and kind make a duplicate, even with another module or code. It is neither queued
    // nor logged.
    if (m_showMessage && m_shown.message == entry.message && m_shown.type == entry.type)
        return;
    for (const PopUpMessageEntry &e : qAsConst(m_queue)) {
        if (e.message == entry.message && e.type == entry.type)
            return;
    }

    // Goes behind entries of the same or a higher kind. With Error (5), Warning (4) and
    // Information (3) waiting, a new Warning passes the first two and lands at index 2.
    int at = 0;
    while (at < m_queue.size() && m_queue.at(at).type >= entry.type)
        ++at;
    m_queue.insert(at, entry);

    // Only a more urgent kind takes the bar at once, and the message it replaces is not queued
    // again. While an Information is shown, a Warning replaces it, but another Information waits.
    const MessageType shown = m_showMessage ? m_shown.type : NoMessage;
    if (at == 0 && shown < entry.type)
        showHead();
    // Comes after showHead, so an entry that went straight to the bar does not count towards the
    // limit.
    trimQueue();

    // Uses the caller's entry, so the code is logged even if trimQueue has just dropped the
    // message.
    handleErrorCode(entry.message, entry.type, entry.module, entry.errorCode);
}

void PopUpManager::declineQuestion()
{
    if (m_showMessage && m_shown.question)
        closePopUpMessage();
}

void PopUpManager::withdrawQuestion(ModuleListCode moduleIndex, int errorCode)
{
    // The waiting entries go first, because closing the shown question brings up the head of the
    // queue, which could otherwise be a question being withdrawn.
    for (int i = m_queue.size() - 1; i >= 0; --i) {
        const PopUpMessageEntry &e = m_queue.at(i);
        if (e.question && e.module == moduleIndex && e.errorCode == errorCode)
            m_queue.removeAt(i);
    }
    if (m_showMessage && m_shown.question && m_shown.module == moduleIndex
        && m_shown.errorCode == errorCode)
        closePopUpMessage();
}

void PopUpManager::trimQueue()
{
    while (m_queue.size() > MaxQueued) {
        int drop = -1;
        for (int i = 0; i < m_queue.size(); ++i) {
            if (m_queue.at(i).type == Information) {
                drop = i;
                break;
            }
        }
        if (drop < 0) {
            // No information left: the oldest of the least urgent kind (the queue is ordered
            // by kind, so that kind starts at the first entry equal to the last one's).
            const MessageType lowest = m_queue.last().type;
            // With Error, Warning A and Warning B waiting, the search steps back from index 2 to 1
            // and drops Warning A.
            drop = m_queue.size() - 1;
            while (drop > 0 && m_queue.at(drop - 1).type == lowest)
                --drop;
        }
        m_queue.removeAt(drop);
    }
}

void PopUpManager::showHead()
{
    if (m_queue.isEmpty())
        return;
    m_shown = m_queue.takeFirst();
    emit messageChanged();
    emit confirmationChanged();
    emit typeChanged();
    m_showMessage = true;
    emit showMessageChanged();
    // Stops the time of a replaced message, which would otherwise close the new one early.
    // Messages that need a confirmation and progress messages start no timer and stay until
    // something closes or replaces them.
    m_closeTimer.stop();
    if (!m_shown.confirmation && m_shown.type != InProgress)
        m_closeTimer.start();
}

// Resets m_shown before the next message is taken, so between two messages showMessage turns false
// and then true again.
void PopUpManager::closePopUpMessage()
{
    m_closeTimer.stop();
    m_shown.confirmation = false;
    m_shown.question = false;
    emit confirmationChanged();
    m_shown.type = NoMessage;
    m_shown.module = ModuleNone;
    m_shown.errorCode = -1;
    m_shown.message.clear();
    emit messageChanged();
    m_showMessage = false;
    emit showMessageChanged();
    if (!m_queue.isEmpty())
        showHead();
}

void PopUpManager::setPressPopUp(bool value)
{
    // Must come before the close, which resets the module and code that the receivers need. The
    // value is only stored: setting false confirms too.
    emit onPopuMessageConfirmed(m_shown.module, m_shown.errorCode);
    m_pressPopUp = value;
    closePopUpMessage();
    emit pressPopUpChanged();
}

// Builds letter, module and code. Modules outside 0 to 10 become 99 and other kinds get U, so a
// Warning from ModuleNone (100) with code -5 gives "W-99--005".
QString PopUpManager::logCode(MessageType type, ModuleListCode module, int errorCode)
{
    QChar letter = QLatin1Char('U');
    switch (type) {
    case InProgress: letter = QLatin1Char('D'); break;
    case Information: letter = QLatin1Char('I'); break;
    case Warning: letter = QLatin1Char('W'); break;
    case Error: letter = QLatin1Char('E'); break;
    default: break;
    }
    const int m = int(module);
    const QString moduleText = (m >= 0 && m <= 10)
                                   ? QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'))
                                   : QStringLiteral("99");
    // Widened to 64 bits first, since the smallest int has no positive counterpart in 32 bits.
    // Three digits are a minimum: 1234 stays whole.
    QString codeText = QStringLiteral("%1").arg(qAbs(qint64(errorCode)), 3, 10, QLatin1Char('0'));
    if (errorCode < 0)
        codeText.prepend(QLatin1Char('-'));
    return QString(letter) + QLatin1Char('-') + moduleText + QLatin1Char('-') + codeText;
}

QString PopUpManager::logFilePath()
{
    return platform::devicePath(QStringLiteral("/mnt/mntuser/MessageLog/MessageLog.txt"));
}

// Only the code reaches the log, not the text.
void PopUpManager::handleErrorCode(QString message, MessageType messageType,
                                   ModuleListCode moduleIndex, int errorCode)
{
    Q_UNUSED(message)
    handleSaveMessagesToFile(logCode(messageType, moduleIndex, errorCode));
}

void PopUpManager::handleSaveMessagesToFile(QString message)
{
    const QString path = logFilePath();
    if (!util::FileUtils::makeFolderDurably(QFile::encodeName(QFileInfo(path).absolutePath()).toStdString()))
        return;

    QStringList lines;
    QFile in(path);
    if (in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
        in.close();
        // The newline at the end of the file yields an empty last piece; kept, it would put a
        // blank line before each new entry.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
    }
    // Keep the newest lines only, also when something else made the file longer.
    while (lines.size() >= LogLines)
        lines.removeFirst();
    // At most 249 old lines are left at this point, so the log ends with no more than 250.
    lines << QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))
                 + QStringLiteral(" code: ") + message;

    // Written beside the old log, synced and renamed over it, so a power cut never leaves it cut
    // short (a temporary it leaves goes at the next start).
    QByteArray text;
    for (const QString &line : qAsConst(lines))
        text += line.toUtf8() + '\n';
    util::FileUtils::writeFile(QFile::encodeName(path).toStdString(), reinterpret_cast<const uint8_t *>(text.constData()),
                               size_t(text.size()));
    platform::SystemCommandRunner::instance().startDetached(QStringLiteral("/bin/sync"));
}

} // namespace managers
