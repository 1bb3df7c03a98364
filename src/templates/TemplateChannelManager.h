#pragma once

#include "templates/TemplateAssignment.h"

#include <QObject>
#include <QUuid>
#include <QVector>

#include <functional>

namespace managers {

// Matches the channels of the opened template with the connected channels and keeps the result
// as the comparison list of the channel assignment screens: template channels that a connected
// channel matches (state 1), template channels without one (state 3), then the connected
// channels the template lacks (state 4). Applies the template on the user's confirmation.
//
// Records are shared with the template reader; those made from connected channels go with the
// list that holds them (the list model reads by position only, bounds-tested).
//
// GUI thread only; no lock.
class TemplateChannelManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool templateCompareScreenActive READ templateCompareScreenActive WRITE
                   setTemplateCompareScreenActive NOTIFY templateCompareScreenActiveChanged)

public:
    explicit TemplateChannelManager(QObject *parent = nullptr);
    ~TemplateChannelManager() override;

    bool templateCompareScreenActive() const { return m_screenActive; }
    void setTemplateCompareScreenActive(bool active);

    int templateChannelCount() const { return m_list.size(); }
    // Drops the template channels without a connected channel from the comparison list and
    // returns a copy of what stays.
    TemplateChannelList removeUnmatchedChannels();

    // Where the template records and the changed managers come from; by default the template
    // reader and the application object (the parent). Tests put their own in.
    void setTemplateSource(std::function<TemplateChannelList()> source) { m_source = std::move(source); }
    void setTargets(const TemplateTargets &targets);

signals:
    void beginResetModel();
    void endResetModel();
    void preItemAppend();
    void postItemAppend();
    void preItemRemoved(int index);
    void postItemRemoved();
    void postDataChanged(int index);
    void preModelReset();
    void postModelReset();
    void signalInfoLinePerfectMatch(bool status);
    void templateCompareScreenActiveChanged();

public slots:
    managers::TemplateChannel *getTemplateChannel(int templateIndex);
    void handleCompareTemplateChannels();
    void onNewOrRemoveSensorCheck();
    void clearTemplateChannelList();
    void updateListBasedOnTemplateAssignement();
    void updateCANSensorLedStatus(QUuid id, bool status);

private:
    TemplateTargets targets() const;
    void rebuild();

    std::function<TemplateChannelList()> m_source;
    bool m_ownTargets = false;
    TemplateTargets m_targets;
    TemplateChannelList m_connected;
    TemplateChannelList m_templateRecords;
    TemplateChannelList m_list;
    bool m_screenActive = false;
    // A sensor signal during the application (a calculated channel rebuilt) must not rebuild
    // the list being applied.
    bool m_applying = false;
    // The sensor layer reports a removal before the channel leaves the list: the rebuild waits
    // until the event that reported it is done, and several reports give one rebuild.
    bool m_rebuildQueued = false;
};

} // namespace managers
