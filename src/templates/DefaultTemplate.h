#pragma once

#include "templates/TemplateAssignment.h"
#include "templates/TemplateChannel.h"

#include <QObject>

namespace managers {

// The setup saved at the last power-off, offered back at start-up: read once on creation,
// compared with the active channels each time sensor detection ends, and applied when the user
// agrees. isOneChannelMatching turns true (and is announced again at each comparison) when the
// template holds an AUX input or one of its sensor channels is connected. The answer applies to
// the channels active when it comes: a sensor whose channels arrive after the end of detection
// (a busy start) is compared again then, without asking again.
//
// The question is asked once: questionOpen from its first announcement until an answer is taken.
// A restore refused while a recording holds the configuration is no answer: the control says why
// and the question stays open, to be answered once the recording has let go.
//
// GUI thread only; no lock.
class DefaultTemplate : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isOneChannelMatching READ isOneChannelMatching WRITE setIsOneChannelMatching NOTIFY
                   isOneChannelMatchingChanged)
    Q_PROPERTY(bool questionOpen READ questionOpen NOTIFY questionOpenChanged)

public:
    explicit DefaultTemplate(QObject *parent = nullptr);
    ~DefaultTemplate() override;

    bool isOneChannelMatching() const { return m_isOneChannelMatching; }
    void setIsOneChannelMatching(bool value);
    bool questionOpen() const { return m_isOneChannelMatching && !m_answered; }

    // Applies the compared list (called by loadPreviousConfiguration(true)).
    void applyDefaultTemplate();

    // What the last comparison left to apply.
    TemplateChannelList comparedChannels() const { return m_compared; }
    // The managers it changes; by default those of the application object (the parent).
    void setTargets(const TemplateTargets &targets);

signals:
    void isOneChannelMatchingChanged();
    void questionOpenChanged();
    void StartCompareChanged();

public slots:
    void initDefaultTemplate();
    void handleLoadDefaultTemplate();
    // The answer to the question: true when it is taken (the question closes), false when a
    // restore is refused because a recording holds the configuration.
    bool loadPreviousConfiguration(bool status);
    void startCompare();

private:
    TemplateTargets targets() const;
    // The question has its answer: it is not asked again.
    void answered();
    // Fills the compared list from the active channels; true when something can be restored.
    bool compare();

    TemplateChannelList m_templateChannels;
    QVector<bool> m_savedActive; // the file's active flags, one per template channel
    TemplateChannelList m_connected;
    TemplateChannelList m_compared;
    bool m_isOneChannelMatching = false;
    bool m_answered = false;
    bool m_ownTargets = false;
    TemplateTargets m_targets;
};

} // namespace managers
