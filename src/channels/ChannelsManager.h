#pragma once

#include "channels/ChannelInfo.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVector>

#include <vector>

class AbstractChannel;

namespace managers {

class TemplateChannel;

// The one register of the channels present in the instrument: the list of all channels and the
// list of active channels, both in display order, and the ordering rules (append in detection
// order, the edit page's reordering, template positions of AUX-1, AUX-2, CALC-1 and CALC-2).
//
// Threads: every change runs on the GUI thread; the appending, removing, edit, sweep and row
// operations take the plain lock. Readers on other threads (recorder, maintenance requests,
// PC link) never see the lists being changed: the lookups without lock read a snapshot of both
// lists that the GUI thread republishes after each change. Channels are deleted by their
// sensors only later (deleteLater), after every sink has been detached.
//
// The lists hold pointers only; the channels belong to their sensors.
class ChannelsManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int numberOfActiveChannels READ numberOfActiveChannels WRITE
                   setNumberOfActiveChannels NOTIFY numberOfActiveChannelsChanged)
    Q_PROPERTY(int sensorInformationIndex READ sensorInformationIndex WRITE
                   setSensorInformationIndex NOTIFY sensorInformationIndexChanged)
    Q_PROPERTY(QString channelNameAtIndex READ getChannelNameAtIndex NOTIFY channelNameAtIndexChanged)
    Q_PROPERTY(QString channelTypeAtIndex READ getChannelTypeAtIndex NOTIFY channelTypeAtIndexChanged)
    Q_PROPERTY(QString channelDescriptionAtIndex READ getChannelDescriptionAtIndex NOTIFY channelDescriptionAtIndexChanged)
    Q_PROPERTY(QString channelUnitAtIndex READ getChannelUnitAtIndex NOTIFY channelUnitAtIndexChanged)
    Q_PROPERTY(QString channelRangeAtIndex READ getChannelRangeAtIndex NOTIFY channelRangeAtIndexChanged)
    Q_PROPERTY(QString channelProductCodeAtIndex READ getChannelProductCodeAtIndex NOTIFY channelProductCodeAtIndexChanged)
    Q_PROPERTY(QString channelRevisionNumberAtIndex READ getChannelRevisionNumberAtIndex NOTIFY channelRevisionNumberAtIndexChanged)
    Q_PROPERTY(QString channelSerialNumberAtIndex READ getChannelSerialNumberAtIndex NOTIFY channelSerialNumberAtIndexChanged)
    Q_PROPERTY(QString channelBaudrateAtIndex READ getChannelBaudrateAtIndex NOTIFY channelBaudrateAtIndexChanged)
    Q_PROPERTY(QString channelSWVersionAtIndex READ getChannelSWVersionAtIndex NOTIFY channelSWVersionAtIndexChanged)
    Q_PROPERTY(QString channelHWVersionAtIndex READ getChannelHWVersionAtIndex NOTIFY channelHWVersionAtIndexChanged)
    Q_PROPERTY(QString channelVendorIDAtIndex READ getChannelVendorIDAtIndex NOTIFY channelVendorIDAtIndexChanged)
    Q_PROPERTY(QString channelMessageIDAtIndex READ getChannelMessageIDAtIndex NOTIFY channelMessageIDAtIndexChanged)
    Q_PROPERTY(QString channelNodeIdAtIndex READ getChannelNodeIdAtIndex NOTIFY channelNodeIdAtIndexChanged)
    Q_PROPERTY(QString channelZYVIDAtIndex READ getChannelZYVIDAtIndex NOTIFY channelZYVIDAtIndexChanged)
    // The rows of the sensor information page: the names of all channels, in the order that
    // sensorInformationIndex counts, so that the row shown is the channel whose LED lights.
    Q_PROPERTY(QStringList sensorInformationNames READ sensorInformationNames NOTIFY
                   sensorInformationNamesChanged)

public:
    using ChannelVector = QVector<AbstractChannel *>;

    explicit ChannelsManager(QObject *parent = nullptr);
    ~ChannelsManager() override;

    // List maintenance (GUI thread).
    void appendChannel(AbstractChannel *channel);
    bool removeChannel(AbstractChannel *channel);
    void applyChannelEdits(const std::vector<ChannelInfo> &rows);
    void moveChannel(int from, int to);
    void moveActiveChannel(int from, int to);
    void setAllChannels(const ChannelVector &channels);
    void setActiveChannels(const ChannelVector &channels);
    // The lists themselves, for the template manager, which rewrites them in place between its
    // own preModelReset and postModelReset (the snapshot follows at postModelReset).
    ChannelVector &allChannelsRef() { return m_all; }
    ChannelVector &activeChannelsRef() { return m_active; }
    // After such a rewrite: the other threads' copy of the lists and the counts follow it.
    void publishLists()
    {
        publishSnapshot();
        publishCounts();
    }

    // Template slots: plain stores.
    void setAux1Pending(bool v) { m_slots[0].pending = v; }
    void setAux2Pending(bool v) { m_slots[1].pending = v; }
    void setCalc1Pending(bool v) { m_slots[2].pending = v; }
    void setCalc2Pending(bool v) { m_slots[3].pending = v; }
    void setAux1Position(int v) { m_slots[0].position = v; }
    void setAux2Position(int v) { m_slots[1].position = v; }
    void setCalc1Position(int v) { m_slots[2].position = v; }
    void setCalc2Position(int v) { m_slots[3].position = v; }
    void setAux1Colour(const QString &v) { m_slots[0].colour = v; }
    void setAux2Colour(const QString &v) { m_slots[1].colour = v; }
    void setCalc1Colour(const QString &v) { m_slots[2].colour = v; }
    void setCalc2Colour(const QString &v) { m_slots[3].colour = v; }
    // An expected AUX channel comes switched off (its input is switched on for it all the same).
    void setAux1Active(bool v) { m_slots[0].active = v; }
    void setAux2Active(bool v) { m_slots[1].active = v; }
    void applyPendingTemplatePosition(const QString &name);
    // Whether a template waits for the channel of that name (an AUX input or calculated channel
    // it set up, not made yet).
    bool isPending(const QString &name) const;

    // Lookups (no lock; any thread; read the snapshot).
    int activeChannelCount() const;
    AbstractChannel *activeChannelAt(int index) const;
    ChannelVector activeChannels() const;
    ChannelVector allChannels() const;
    AbstractChannel *channelByUuid(const QUuid &id) const;
    double displayValueByUuid(const QUuid &id) const;
    int decimalPlacesByUuid(const QUuid &id) const;
    QString channelSummaryAt(int index) const;

    int numberOfActiveChannels() const { return m_numberOfActiveChannels; }
    void setNumberOfActiveChannels(int v);
    int fastChannelCount() const { return m_fastChannelCount; }
    void setFastChannelCount(int v) { m_fastChannelCount = v; }
    int countFastChannels() const;
    int sensorInformationIndex() const { return m_sensorInformationIndex; }
    void setSensorInformationIndex(int v);
    QStringList sensorInformationNames() const;

    // Rows and records for other subsystems (under the lock).
    void channelInfos(std::vector<ChannelInfo> &out);
    void activeChannelInfos(std::vector<ChannelInfo> &out);
    void calcInputChannelInfos(std::vector<ChannelInfo> &out, QList<QUuid> leaveOut, int quantity);
    void buildTemplateChannels(std::vector<TemplateChannel *> &out);

    // Actions without lock.
    void updateDecimalPlaces();
    void updateDisplayFilter();
    void setChannelInErr(AbstractChannel *channel);

    static ChannelInfo infoOf(const AbstractChannel *channel);

signals:
    void preItemAppend();
    void postItemAppend();
    void preItemRemoved(int index);
    void postItemRemoved();
    void postDataChanged(int index);
    void preModelReset();
    void postModelReset();
    void numberOfActiveChannelsChanged();
    void auxChannelDescriptionChanged(int channel, QString description);
    void sensorInformationIndexChanged();
    void channelNameAtIndexChanged();
    void channelTypeAtIndexChanged();
    void channelDescriptionAtIndexChanged();
    void channelUnitAtIndexChanged();
    void channelRangeAtIndexChanged();
    void channelProductCodeAtIndexChanged();
    void channelRevisionNumberAtIndexChanged();
    void channelSerialNumberAtIndexChanged();
    void channelBaudrateAtIndexChanged();
    void channelSWVersionAtIndexChanged();
    void channelHWVersionAtIndexChanged();
    void channelVendorIDAtIndexChanged();
    void channelMessageIDAtIndexChanged();
    void channelNodeIdAtIndexChanged();
    void channelZYVIDAtIndexChanged();
    void sensorInformationNamesChanged();
    void calculationChannelNameChanged(QUuid id, QString name);
    void vadcNameChanged(QUuid id, QString name);
    void channelIOChanged(QUuid id, bool activeIO);

public slots:
    void updateCANSensorLedStatus(QUuid id, bool status);
    void resetMinMaxValues();
    void setChannelsToNull();
    int getAllChannelsListSize();
    // Texts of the sensor information page about the channel at sensorInformationIndex;
    // computed on every read, empty for an index outside the list of all channels.
    QString getChannelNameAtIndex();
    QString getChannelDescriptionAtIndex();
    QString getChannelTypeAtIndex();
    QString getChannelUnitAtIndex();
    QString getChannelRangeAtIndex();
    QString getChannelProductCodeAtIndex();
    QString getChannelRevisionNumberAtIndex();
    QString getChannelSerialNumberAtIndex();
    QString getChannelBaudrateAtIndex();
    QString getChannelSWVersionAtIndex();
    QString getChannelHWVersionAtIndex();
    QString getChannelVendorIDAtIndex();
    QString getChannelMessageIDAtIndex();
    QString getChannelNodeIdAtIndex();
    QString getChannelZYVIDAtIndex();

private:
    struct TemplateSlot
    {
        bool pending = false;
        int position = -1;
        QString colour;
        bool active = true;
    };

    // The channel at sensorInformationIndex, or null.
    AbstractChannel *sensorInformationChannel() const;
    void publishCounts();
    void publishSnapshot();
    static void moveWithin(ChannelVector &list, int from, int to);

    QMutex m_lock;
    ChannelVector m_all;
    ChannelVector m_active;
    int m_numberOfActiveChannels = 0;
    int m_fastChannelCount = 0;
    int m_sensorInformationIndex = -1;
    // The channel whose sensor LED this page switched on: the off request goes to it even when
    // the list has shifted under the index since.
    QUuid m_ledChannel;
    TemplateSlot m_slots[4];

    // Copies of both lists for readers without the lock; implicitly shared, so a copy costs a
    // reference count.
    mutable QMutex m_snapshotLock;
    ChannelVector m_allSnapshot;
    ChannelVector m_activeSnapshot;
};

} // namespace managers
