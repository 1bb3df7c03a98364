#pragma once

#include "Util/Common/Singleton.h"
#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include "app/PopUpMessageEntry.h"

#include <QList>
#include <QObject>
#include <QTimer>

namespace managers {

// The one pop-up bar: shows one message at a time from a queue ordered by kind (higher first,
// first come first within a kind), closes plain messages after 2 s, and logs the code of every
// accepted message to the message log. A question is a message with a confirm and a cancel key:
// only its confirm key reports it as confirmed.
//
// Lives on the GUI thread. handleAddNewPopUpMessage may be called from any thread: calls from
// another thread are re-posted to the GUI thread, so the queue is only touched there.
class PopUpManager : public QObject, public util::Singleton<PopUpManager>
{
    Q_OBJECT
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(bool confirmation READ confirmation NOTIFY confirmationChanged)
    Q_PROPERTY(bool question READ question NOTIFY confirmationChanged)
    Q_PROPERTY(QString type READ type NOTIFY typeChanged)
    Q_PROPERTY(bool showMessage READ showMessage NOTIFY showMessageChanged)
    Q_PROPERTY(bool pressPopUp READ pressPopUp WRITE setPressPopUp NOTIFY pressPopUpChanged)

public:
    // Messages kept waiting at most; beyond it the oldest information message goes first.
    static constexpr int MaxQueued = 64;
    static constexpr int LogLines = 250;
    static constexpr int CloseAfterMs = 2000;

    explicit PopUpManager(QObject *parent = nullptr);

    bool pressPopUp() const { return m_pressPopUp; }
    void setPressPopUp(bool value);

    // The log code of a message, e.g. "E-07-006".
    static QString logCode(managers::MessageType type, managers::ModuleListCode module, int errorCode);
    static QString logFilePath();

    // Read-only views for tests and the GUI.
    const QList<PopUpMessageEntry> &queue() const { return m_queue; }
    managers::MessageType shownType() const { return m_shown.type; }
    managers::ModuleListCode shownModule() const { return m_shown.module; }
    int shownErrorCode() const { return m_shown.errorCode; }

signals:
    void messageChanged();
    void confirmationChanged();
    void typeChanged();
    void showMessageChanged();
    void pressPopUpChanged();
    void onPopuMessageConfirmed(managers::ModuleListCode moduleIndex, int errorCode);

public slots:
    void handleAddNewPopUpMessage(QString message = QString(),
                                  managers::MessageType messageType = managers::NoMessage,
                                  bool confirmation = false,
                                  managers::ModuleListCode moduleIndex = managers::ModuleNone,
                                  int errorCode = 0);
    // Queues a question (GUI thread); its confirmation reports moduleIndex and errorCode.
    void handleAddNewQuestion(QString message, managers::MessageType messageType,
                              managers::ModuleListCode moduleIndex, int errorCode);
    // The cancel key of a shown question: closes it unconfirmed.
    void declineQuestion();
    // Takes back a question of that module and code, shown or waiting.
    void withdrawQuestion(managers::ModuleListCode moduleIndex, int errorCode);
    void closePopUpMessage();
    void handleErrorCode(QString message = QString(),
                         managers::MessageType messageType = managers::NoMessage,
                         managers::ModuleListCode moduleIndex = managers::ModuleNone,
                         int errorCode = 0);
    void handleSaveMessagesToFile(QString message);

    QString message() const { return m_shown.message; }
    bool confirmation() const { return m_shown.confirmation; }
    bool question() const { return m_shown.question; }
    QString type() const;
    bool showMessage() const { return m_showMessage; }

private:
    void enqueue(const PopUpMessageEntry &entry);
    void showHead();
    void trimQueue();

    QList<PopUpMessageEntry> m_queue;
    PopUpMessageEntry m_shown;
    bool m_showMessage = false;
    bool m_pressPopUp = false;
    QTimer m_closeTimer;
};

} // namespace managers
