/*
 * Keeps the two channel lists and passes every change on to readers in other threads and to the
 * views. A change edits m_all and m_active, copies them into the snapshot under m_snapshotLock and
 * then updates the counts; lookups such as channelByUuid() read only that copy. Where both locks
 * are held, m_lock is taken first and m_snapshotLock inside it. Neither mutex is recursive, so
 * helpers reached with m_lock held, such as moveChannel() and countFastChannels(), must not take
 * it again. The same holds for slots connected directly to the reset signals, because
 * appendChannel() and others emit them under m_lock.
 */
#include "channels/ChannelsManager.h"
#include "measurement/MeasurementSettings.h"

#include "channels/AbstractChannel.h"
#include "channels/ChannelCalculation.h"
#include "channels/SensorDevice.h"
#include "channels/SensorDeviceManager.h"
#include "channels/UnitManager.h"
#include "device/PersistentSettings.h"
#include "templates/TemplateChannel.h"

#include <QMutexLocker>
#include <QQmlEngine>

#include <cmath>

namespace managers {

namespace {
// The order must match the m_slots index used by the header's setters: setAux1Pending() writes
// slot 0, setCalc2Pending() slot 3.
const QString kSlotNames[4] = {QStringLiteral("AUX-1"), QStringLiteral("AUX-2"),
                               QStringLiteral("CALC-1"), QStringLiteral("CALC-2")};

// Lower-case digits without padding: 255 gives "0xff" and 0 gives "0x0".
QString hexText(uint32_t v)
{
    return QStringLiteral("0x") + QString::number(v, 16);
}
} // namespace

ChannelsManager::ChannelsManager(QObject *parent)
    : QObject(parent)
{
    // The static local makes the registration run once per process, however many managers are
    // created.
    static const int registered = qmlRegisterUncreatableType<ChannelsManager>(
        "qov2.qmlcomponents", 1, 0, "ChannelsManager",
        QStringLiteral("ChannelsManager should not be created in QML"));
    Q_UNUSED(registered);
    // The template manager rewrites the lists in place between its own reset pair.
    connect(this, &ChannelsManager::postModelReset, this, &ChannelsManager::publishSnapshot,
            Qt::DirectConnection);
    // Connected after publishSnapshot on purpose: direct slots run in the order of connection, so
    // whoever re-reads sensorInformationNames() on this signal already gets the new snapshot.
    connect(this, &ChannelsManager::postModelReset, this,
            &ChannelsManager::sensorInformationNamesChanged, Qt::DirectConnection);
}

ChannelsManager::~ChannelsManager() = default;

// Takes only m_snapshotLock, because postModelReset often reaches it while m_lock is held. Both
// lists are replaced under one lock, so no reader sees a half-copied list.
void ChannelsManager::publishSnapshot()
{
    QMutexLocker lock(&m_snapshotLock);
    m_allSnapshot = m_all;
    m_activeSnapshot = m_active;
}

void ChannelsManager::publishCounts()
{
    setNumberOfActiveChannels(m_active.size());
    setFastChannelCount(countFastChannels());
}

// The new channel goes to the end of both lists, or of m_all alone when its input is off. The
// template step must come after the append, since it takes the last entry of m_all as the channel
// to place.
void ChannelsManager::appendChannel(AbstractChannel *channel)
{
    if (!channel)
        return;
    QMutexLocker lock(&m_lock);
    emit preModelReset();
    if (channel->isIoEnabled())
        m_active.append(channel);
    m_all.append(channel);
    // Published before the counts, so that a handler of numberOfActiveChannelsChanged already
    // finds the new lists.
    publishSnapshot();
    publishCounts();
    applyPendingTemplatePosition(channel->name());
    emit postModelReset();
}

// Returns whether the channel was in either list; the reset signals go out even when it was in
// neither. Only the pointers are dropped, the channel itself is not deleted.
bool ChannelsManager::removeChannel(AbstractChannel *channel)
{
    QMutexLocker lock(&m_lock);
    emit preModelReset();
    // Two separate statements, because joining the calls with || would skip the second list once
    // the first one matched.
    const bool inActive = m_active.removeOne(channel);
    const bool inAll = m_all.removeOne(channel);
    publishSnapshot();
    emit postModelReset();
    publishCounts();
    return inActive || inAll;
}

bool ChannelsManager::isPending(const QString &name) const
{
    for (int s = 0; s < 4; ++s) {
        if (m_slots[s].pending && name == kSlotNames[s])
            return true;
    }
    return false;
}

// Gives a newly appended channel the colour, on/off state and position that a template stored for
// its name. Called by appendChannel() with m_lock held, and it works on the last entry of m_all,
// not on a search by name.
void ChannelsManager::applyPendingTemplatePosition(const QString &name)
{
    for (int s = 0; s < 4; ++s) {
        TemplateSlot &slot = m_slots[s];
        if (!slot.pending || name != kSlotNames[s])
            continue;
        // Cleared first so that a slot serves one channel only; the next channel of that name is
        // left alone until the slot is set pending again.
        slot.pending = false;
        if (m_all.isEmpty())
            continue;
        AbstractChannel *channel = m_all.last();
        channel->setColour(slot.colour);
        // appendChannel() has already put an enabled channel into m_active and counted it, so
        // switching it off here also has to take it out and count again.
        if (!slot.active) {
            channel->setIoEnabled(false);
            m_active.removeOne(channel);
            publishCounts();
        }
        // Active and position go back to their defaults, so that the next template starts from
        // "on" and "no position".
        slot.active = true;
        const int p = slot.position;
        // -1 leaves the channel at the end. With m_all holding A, B, C, D and the new channel at
        // index 4, position 1 gives A, new, B, C, D.
        if (p >= 0) {
            const int k = m_all.indexOf(channel);
            if (k != p)
                moveChannel(k, p);
            // The active list can be shorter than m_all, so the index is looked up anew. A
            // position beyond its end is refused by moveActiveChannel() and the channel stays
            // where it is.
            const int a = m_active.indexOf(channel);
            if (a >= 0 && a != p)
                moveActiveChannel(a, p);
        }
        slot.position = -1;
    }
}

// QVector::move() takes the entry out and inserts it at the target, shifting those between: moving
// 3 to 1 in A, B, C, D gives A, D, B, C. Both indexes must be inside the list.
void ChannelsManager::moveWithin(ChannelVector &list, int from, int to)
{
    if (from != to)
        list.move(from, to);
}

// Takes no lock, because applyPendingTemplatePosition() calls it while appendChannel() holds
// m_lock. An index outside the list makes the call do nothing, without signals.
void ChannelsManager::moveChannel(int from, int to)
{
    if (from < 0 || to < 0 || qMax(from, to) >= m_all.size())
        return;
    emit preModelReset();
    moveWithin(m_all, from, to);
    publishSnapshot();
    emit postModelReset();
}

void ChannelsManager::moveActiveChannel(int from, int to)
{
    if (from < 0 || to < 0 || qMax(from, to) >= m_active.size())
        return;
    emit preModelReset();
    moveWithin(m_active, from, to);
    publishSnapshot();
    emit postModelReset();
}

// Replaces the list and the snapshot only: no reset signals are sent and the counts stay as they
// were. publishLists() brings the counts up to date.
void ChannelsManager::setAllChannels(const ChannelVector &channels)
{
    m_all = channels;
    publishSnapshot();
}

void ChannelsManager::setActiveChannels(const ChannelVector &channels)
{
    m_active = channels;
    publishSnapshot();
}

// Writes the edited rows into the channels, rebuilds m_active from them and sorts m_all into row
// order. Rows are matched by name and the search stops at the first hit, so names have to be
// unique in the list.
void ChannelsManager::applyChannelEdits(const std::vector<ChannelInfo> &rows)
{
    int active = 0;
    int fast = 0;
    {
        QMutexLocker lock(&m_lock);
        m_active.clear();
        // j counts the rows applied: a row whose channel is gone (unplugged while the edit page
        // was open) is skipped, and the following rows take its place in the order.
        int j = 0;
        // After each applied row the first j entries of m_all are in final order. With m_all A, B,
        // C and rows C, X, A where X is gone, C moves from 2 to 0, X is skipped, and A already
        // sits at 1, giving C, A, B.
        for (const ChannelInfo &row : rows) {
            int k = -1;
            for (int i = 0; i < m_all.size(); ++i) {
                if (m_all.at(i)->name() == row.name) {
                    k = i;
                    break;
                }
            }
            if (k < 0)
                continue;
            AbstractChannel *channel = m_all.at(k);
            channel->setDescription(row.description);
            channel->setColour(row.color);
            channel->setIoEnabled(row.activeIO);
            const QString name = channel->name();
            // The number follows the four characters "AUX-", so "AUX-2" is reported as channel 2.
            if (name.contains(QLatin1String("AUX")))
                emit auxChannelDescriptionChanged(name.mid(4).toInt(), row.description);
            // The format type is what makes the static_cast below valid. A calculated channel that
            // is switched off loses its zero.
            if (channel->formatType() == AbstractChannel::FORMAT_CALCULATION) {
                emit calculationChannelNameChanged(channel->uuid(), channel->description());
                if (!channel->isIoEnabled())
                    static_cast<ChannelCalculation *>(channel)->clearZero();
            }
            if (channel->isVadcChannel())
                emit vadcNameChanged(channel->uuid(), channel->description());
            if (k != j)
                moveWithin(m_all, k, j);
            if (row.activeIO)
                m_active.append(channel);
            ++j;
        }
        // No postModelReset is emitted here, so the snapshot has to be published directly. Doing
        // it once after the loop means other threads see the old order or the finished one,
        // nothing in between.
        publishSnapshot();
        // The snapshot now shares its data with m_all, and a non-const loop would make m_all copy
        // itself. The signal goes out for unchanged channels too.
        for (AbstractChannel *channel : qAsConst(m_all)) {
            if (channel->formatType() != AbstractChannel::FORMAT_CALCULATION)
                emit channelIOChanged(channel->uuid(), channel->isIoEnabled());
        }
        active = m_active.size();
        fast = countFastChannels();
    }
    // The counts were taken under m_lock but are announced after its release, so that handlers may
    // call methods that lock it.
    setNumberOfActiveChannels(active);
    setFastChannelCount(fast);
    // The cast gives null when the parent is missing or of another type; the message is then left
    // out.
    if (auto *sensors = qobject_cast<SensorDeviceManager *>(parent()))
        emit sensors->sendActiveChannelNumber(active, fast);
}

int ChannelsManager::activeChannelCount() const
{
    QMutexLocker lock(&m_snapshotLock);
    return m_activeSnapshot.size();
}

// The list may shrink between activeChannelCount() and this call, so the index is checked again
// under the same lock as the access. Callers must expect null.
AbstractChannel *ChannelsManager::activeChannelAt(int index) const
{
    QMutexLocker lock(&m_snapshotLock);
    if (index < 0 || index >= m_activeSnapshot.size())
        return nullptr;
    return m_activeSnapshot.at(index);
}

// Returned by value: the caller can loop over it without a lock while the GUI thread publishes a
// new list.
ChannelsManager::ChannelVector ChannelsManager::activeChannels() const
{
    QMutexLocker lock(&m_snapshotLock);
    return m_activeSnapshot;
}

ChannelsManager::ChannelVector ChannelsManager::allChannels() const
{
    QMutexLocker lock(&m_snapshotLock);
    return m_allSnapshot;
}

int ChannelsManager::getAllChannelsListSize()
{
    QMutexLocker lock(&m_snapshotLock);
    return m_allSnapshot.size();
}

// Searches switched-off channels as well, unlike the two value lookups below. Null when no channel
// has the id.
AbstractChannel *ChannelsManager::channelByUuid(const QUuid &id) const
{
    for (AbstractChannel *channel : allChannels()) {
        if (channel->uuid() == id)
            return channel;
    }
    return nullptr;
}

// Covers active channels only; an unknown or switched-off channel gives 0.0.
double ChannelsManager::displayValueByUuid(const QUuid &id) const
{
    for (AbstractChannel *channel : activeChannels()) {
        if (channel->uuid() == id)
            return channel->displayValue();
    }
    return 0.0;
}

int ChannelsManager::decimalPlacesByUuid(const QUuid &id) const
{
    for (AbstractChannel *channel : activeChannels()) {
        if (channel->uuid() == id)
            return channel->decimalPlaces();
    }
    return 0;
}

// Builds one comma-separated line: name, value, range minimum, range maximum, full scale, unit.
// QString::number() writes a point as decimal sign whatever the locale, so 12.5 with two places
// reads "12.50" and adds no comma.
QString ChannelsManager::channelSummaryAt(int index) const
{
    // One copy serves both the bounds check and the access, so the two cannot disagree.
    const ChannelVector all = allChannels();
    if (index < 0 || index >= all.size())
        return QStringLiteral("Channel not connected");
    const AbstractChannel *c = all.at(index);
    // A channel without a value (unplugged during a recording, a calculated channel without
    // its inputs, one whose first block has not come) reads "InErr" rather than its last value
    // or "nan".
    const double value = c->displayValue();
    return QStringList{c->name(),
                       c->isInErr() || std::isnan(value) ? QStringLiteral("InErr")
                                                         : QString::number(value, 'f', c->decimalPlaces()),
                       c->rangeMinText(), c->rangeMaxText(), c->fullScaleText(), c->unitName()}
        .join(QLatin1Char(','));
}

void ChannelsManager::setNumberOfActiveChannels(int v)
{
    if (v == m_numberOfActiveChannels)
        return;
    m_numberOfActiveChannels = v;
    emit numberOfActiveChannelsChanged();
}

// Reads m_active, not the snapshot, so it belongs on the GUI thread. It takes no lock because its
// callers may already hold m_lock.
int ChannelsManager::countFastChannels() const
{
    int n = 0;
    for (const AbstractChannel *channel : m_active) {
        if (channel->isFastChannel() && channel->isIoEnabled())
            ++n;
    }
    return n;
}

// Moves the sensor page to another channel: the LED lit before goes off first, then the new
// channel's LED goes on if its name contains "CAN".
void ChannelsManager::setSensorInformationIndex(int v)
{
    if (v == m_sensorInformationIndex)
        return;
    if (!m_ledChannel.isNull()) {
        // The member is cleared before the request, so a nested call would find no LED left to
        // switch off.
        const QUuid lit = m_ledChannel;
        m_ledChannel = QUuid();
        updateCANSensorLedStatus(lit, false);
    }
    // Stored before the lookup below, because sensorInformationChannel() reads this member.
    m_sensorInformationIndex = v;
    if (v == -1)
        return;
    if (const AbstractChannel *channel = sensorInformationChannel()) {
        if (channel->name().contains(QLatin1String("CAN"))) {
            m_ledChannel = channel->uuid();
            updateCANSensorLedStatus(m_ledChannel, true);
        }
    }
    // The page texts are computed on each read, so every property needs its own signal before a
    // QML binding reads it again.
    emit sensorInformationIndexChanged();
    emit channelNameAtIndexChanged();
    emit channelTypeAtIndexChanged();
    emit channelDescriptionAtIndexChanged();
    emit channelUnitAtIndexChanged();
    emit channelRangeAtIndexChanged();
    emit channelProductCodeAtIndexChanged();
    emit channelRevisionNumberAtIndexChanged();
    emit channelSerialNumberAtIndexChanged();
    emit channelBaudrateAtIndexChanged();
    emit channelSWVersionAtIndexChanged();
    emit channelHWVersionAtIndexChanged();
    emit channelVendorIDAtIndexChanged();
    emit channelMessageIDAtIndexChanged();
    emit channelNodeIdAtIndexChanged();
    emit channelZYVIDAtIndexChanged();
}

QStringList ChannelsManager::sensorInformationNames() const
{
    QStringList out;
    for (const AbstractChannel *channel : allChannels())
        out << channel->name();
    return out;
}

// The index is kept when channels are removed and may then lie past the end; that gives null, and
// the text getters built on it return an empty string.
AbstractChannel *ChannelsManager::sensorInformationChannel() const
{
    const ChannelVector all = allChannels();
    if (m_sensorInformationIndex < 0 || m_sensorInformationIndex >= all.size())
        return nullptr;
    return all.at(m_sensorInformationIndex);
}

namespace {
// True guarantees that both the channel and its sensorDevice() are non-null, so the getters below
// use them without further checks. It goes by format type, not by the name as the LED does.
bool isCanSensorChannel(const AbstractChannel *c)
{
    return c && c->formatType() == AbstractChannel::FORMAT_CAN_SENSOR && c->sensorDevice();
}
} // namespace

QString ChannelsManager::getChannelNameAtIndex()
{
    const AbstractChannel *c = sensorInformationChannel();
    return c ? c->name() : QString();
}

QString ChannelsManager::getChannelDescriptionAtIndex()
{
    const AbstractChannel *c = sensorInformationChannel();
    return c ? c->description() : QString();
}

QString ChannelsManager::getChannelTypeAtIndex()
{
    const AbstractChannel *c = sensorInformationChannel();
    return c ? c->quantityName() : QString();
}

QString ChannelsManager::getChannelUnitAtIndex()
{
    const AbstractChannel *c = sensorInformationChannel();
    return c ? c->unitName() : QString();
}

QString ChannelsManager::getChannelRangeAtIndex()
{
    const AbstractChannel *c = sensorInformationChannel();
    return c ? c->rangeMinText() + QStringLiteral(" - ") + c->rangeMaxText() : QString();
}

// Wider than the other sensor texts: analog channels with a sensor device show a product code too.
QString ChannelsManager::getChannelProductCodeAtIndex()
{
    const AbstractChannel *c = sensorInformationChannel();
    if (!c || !c->sensorDevice()
        || (c->formatType() != AbstractChannel::FORMAT_CAN_SENSOR
            && c->formatType() != AbstractChannel::FORMAT_ANALOG))
        return QString();
    return hexText(c->sensorDevice()->productCode());
}

QString ChannelsManager::getChannelRevisionNumberAtIndex()
{
    const AbstractChannel *c = sensorInformationChannel();
    return isCanSensorChannel(c) ? hexText(c->sensorDevice()->revisionNumber()) : QString();
}

QString ChannelsManager::getChannelSerialNumberAtIndex()
{
    const AbstractChannel *c = sensorInformationChannel();
    return isCanSensorChannel(c) ? QString::number(c->sensorDevice()->serialNumber()) : QString();
}

// A fixed text for CAN sensors; nothing is read from the device.
QString ChannelsManager::getChannelBaudrateAtIndex()
{
    return isCanSensorChannel(sensorInformationChannel()) ? QStringLiteral("500 kbits/s")
                                                          : QString();
}

QString ChannelsManager::getChannelSWVersionAtIndex()
{
    const AbstractChannel *c = sensorInformationChannel();
    return isCanSensorChannel(c) ? QString::number(c->sensorDevice()->swVersion()) : QString();
}

QString ChannelsManager::getChannelHWVersionAtIndex()
{
    const AbstractChannel *c = sensorInformationChannel();
    return isCanSensorChannel(c) ? QString::number(c->sensorDevice()->hwVersion()) : QString();
}

QString ChannelsManager::getChannelVendorIDAtIndex()
{
    const AbstractChannel *c = sensorInformationChannel();
    return isCanSensorChannel(c) ? hexText(c->sensorDevice()->vendorId()) : QString();
}

// The id depends on the channel's index within its sensor, so channels of one device can differ
// here.
QString ChannelsManager::getChannelMessageIDAtIndex()
{
    const AbstractChannel *c = sensorInformationChannel();
    if (!isCanSensorChannel(c))
        return QString();
    return QStringLiteral("0x")
           + QString::number(c->sensorDevice()->canMessageId(c->channelIndex()), 16);
}

QString ChannelsManager::getChannelNodeIdAtIndex()
{
    const AbstractChannel *c = sensorInformationChannel();
    return isCanSensorChannel(c) ? hexText(c->sensorDevice()->nodeId()) : QString();
}

// Comes from the persistent settings and does not depend on sensorInformationIndex.
QString ChannelsManager::getChannelZYVIDAtIndex()
{
    return PersistentSettings::getInstance()->DeviceInfo_ZYV();
}

// Copies the display texts and flags by value, so the row stays usable after the channel is gone.
// The channel must not be null.
ChannelInfo ChannelsManager::infoOf(const AbstractChannel *c)
{
    ChannelInfo info;
    info.uuid = c->uuid();
    info.name = c->name();
    info.description = c->description();
    info.minRange = c->rangeMinText();
    info.maxRange = c->rangeMaxText();
    info.fullScale = c->fullScaleText();
    info.unit = c->unitName();
    info.color = c->colour();
    info.activeIO = c->isIoEnabled();
    return info;
}

// Adds to the end of out without clearing it, as do the other row and record methods below.
void ChannelsManager::channelInfos(std::vector<ChannelInfo> &out)
{
    QMutexLocker lock(&m_lock);
    for (const AbstractChannel *channel : qAsConst(m_all))
        out.push_back(infoOf(channel));
}

// Filters m_all by the channel's own flag instead of reading m_active, so the rows follow the
// order of the full list.
void ChannelsManager::activeChannelInfos(std::vector<ChannelInfo> &out)
{
    QMutexLocker lock(&m_lock);
    for (const AbstractChannel *channel : qAsConst(m_all)) {
        if (channel->isIoEnabled())
            out.push_back(infoOf(channel));
    }
}

// Lists the active channels that may feed a calculation. Calculated channels are left out, as are
// the ids in leaveOut; a quantity of -1 accepts every quantity, any other value must match
// exactly.
void ChannelsManager::calcInputChannelInfos(std::vector<ChannelInfo> &out, QList<QUuid> leaveOut,
                                            int quantity)
{
    QMutexLocker lock(&m_lock);
    for (const AbstractChannel *channel : qAsConst(m_all)) {
        if (!channel->isIoEnabled() || leaveOut.contains(channel->uuid())
            || channel->formatType() == AbstractChannel::FORMAT_CALCULATION)
            continue;
        if (quantity != -1 && channel->quantity() != quantity)
            continue;
        out.push_back(infoOf(channel));
    }
}

// Makes one record per active channel, in active order. The records are created without a parent,
// so the caller has to delete them.
void ChannelsManager::buildTemplateChannels(std::vector<TemplateChannel *> &out)
{
    QMutexLocker lock(&m_lock);
    for (const AbstractChannel *c : qAsConst(m_active)) {
        auto *record = new TemplateChannel(nullptr);
        record->setMaxRange(c->rangeMax());
        record->setMinRange(c->rangeMin());
        record->setIoActive(c->isIoEnabled());
        record->setSerialNumber(c->serialLabel());
        record->setDescription(c->description());
        record->setDescriptor(c->name());
        record->setQuantity(c->quantity());
        record->setDefaultUnitType(c->defaultUnitType());
        record->setUnitString(UnitManager::unitName(c->quantity(), c->defaultUnitType(),
                                                    QString()));
        record->setCustomUnit(c->unitName());
        record->setUuid(c->uuid());
        record->setChannelType(c->isVadcChannel() ? 1 : 0);
        // A channel without a sensor device gets "0x0" for both codes.
        const SensorDevice *sensor = c->sensorDevice();
        record->setProductCode(hexText(sensor ? sensor->productCode() : 0));
        record->setVendorId(hexText(sensor ? sensor->vendorId() : 0));
        out.push_back(record);
    }
}

// The reset pair around the loop makes views read the values again. The loop runs over its own
// copy of the list.
void ChannelsManager::resetMinMaxValues()
{
    QMutexLocker lock(&m_lock);
    emit preModelReset();
    const ChannelVector all = m_all;
    for (AbstractChannel *channel : all)
        channel->resetMinMax();
    emit postModelReset();
}

// When refused, it returns before the lock and the signals, so no view is reset.
void ChannelsManager::setChannelsToNull()
{
    // The zero is part of what a held recording stores of its channels (their offsets); the
    // screens offer it only while nothing is held (the gap of a series is no such time).
    if (heldconfiguration::refuses())
        return;
    QMutexLocker lock(&m_lock);
    emit preModelReset();
    const ChannelVector all = m_all;
    for (AbstractChannel *channel : all)
        channel->setZero();
    emit postModelReset();
}

// Loops over m_all without a lock, so it must run on the GUI thread, where the list is changed.
void ChannelsManager::updateDecimalPlaces()
{
    for (AbstractChannel *channel : qAsConst(m_all))
        channel->updateDecimalPlaces();
}

void ChannelsManager::updateDisplayFilter()
{
    for (AbstractChannel *channel : qAsConst(m_all))
        channel->updateDisplayFilter();
}

// The pointer is looked up in m_active before it is used, so a channel already removed from that
// list is not touched. A calculated channel also loses its zero.
void ChannelsManager::setChannelInErr(AbstractChannel *channel)
{
    if (!channel || !m_active.contains(channel))
        return;
    channel->setInErr(true);
    if (channel->formatType() == AbstractChannel::FORMAT_CALCULATION)
        static_cast<ChannelCalculation *>(channel)->clearZero();
}

// Hands the request to the parent, which has to be a SensorDeviceManager; with any other parent
// nothing happens.
void ChannelsManager::updateCANSensorLedStatus(QUuid id, bool status)
{
    if (auto *sensors = qobject_cast<SensorDeviceManager *>(parent()))
        sensors->setCanSensorLed(id, status);
}

} // namespace managers
