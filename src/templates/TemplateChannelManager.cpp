/*
 * Builds the comparison list from the opened template's records and the connected channels, and
 * applies it to the application's managers. A comparison empties the list, settles each template
 * record against m_connected, places the calculated channels, then appends the connected channels
 * left over. Sensor reports lead to the same comparison through a queued rebuild, framed by reset
 * signals for the list model. Applying first drops the unmatched records and holds rebuilds back
 * until it has finished.
 */
#include "templates/TemplateChannelManager.h"

#include "channels/ChannelsManager.h"
#include "measurement/MeasurementSettings.h"
#include "templates/HandleOpenTemplate.h"
#include "templates/TemplateChannel.h"

#include <QScopedValueRollback>

#include <algorithm>

namespace managers {

namespace {
const QString kCalc1 = QStringLiteral("CALC-1");
const QString kCalc2 = QStringLiteral("CALC-2");
} // namespace

TemplateChannelManager::TemplateChannelManager(QObject *parent)
    : QObject(parent)
{
}

TemplateChannelManager::~TemplateChannelManager() = default;

void TemplateChannelManager::setTargets(const TemplateTargets &targets)
{
    m_targets = targets;
    m_ownTargets = true;
}

TemplateTargets TemplateChannelManager::targets() const
{
    // Worked out at each call, until setTargets has been called; from then on the parent is not
    // consulted.
    return m_ownTargets ? m_targets : TemplateTargets::ofParent(this);
}

void TemplateChannelManager::setTemplateCompareScreenActive(bool active)
{
    m_screenActive = active;
    emit templateCompareScreenActiveChanged();
}

TemplateChannel *TemplateChannelManager::getTemplateChannel(int templateIndex)
{
    if (templateIndex < 0 || templateIndex >= m_list.size())
        return nullptr;
    return m_list.at(templateIndex).data();
}

void TemplateChannelManager::handleCompareTemplateChannels()
{
    m_list.clear();
    m_templateRecords = m_source ? m_source() : HandleOpenTemplate::getInstance()->openedTemplateChannels();

    // Fills m_connected, which the closing loop of the previous comparison left empty. That loop
    // must keep draining it, or old channels would be carried into the next comparison.
    templatematching::appendConnectedRecords(targets().channels, m_connected);

    // Positions in m_templateRecords, -1 while the template has no such channel. They are kept for
    // later because the calculated channels are placed when the other template rows are in the
    // list.
    int calc1Index = -1;
    int calc2Index = -1;
    for (int i = 0; i < m_templateRecords.size(); ++i) {
        const TemplateChannelPtr &t = m_templateRecords.at(i);
        switch (t->kind()) {
        // Gets no row at this point. If a descriptor occurs twice, the later record counts; a kind
        // 3 record with another descriptor is left out of the list.
        case 3:
            if (t->descriptor() == kCalc1)
                calc1Index = i;
            else if (t->descriptor() == kCalc2)
                calc2Index = i;
            break;
        case 2: {
            // An AUX input is always offered: applying the template switches it on.
            const auto same = std::find_if(m_connected.begin(), m_connected.end(), [&t](const TemplateChannelPtr &o) {
                return o->descriptor() == t->descriptor();
            });
            // Taken out so that the same input is not listed a second time as a connected channel
            // the template lacks.
            if (same != m_connected.end())
                m_connected.erase(same);
            t->setMatchState(1);
            t->setAssignedDescriptor(t->descriptor());
            m_list.append(t);
            break;
        }
        default:
            if (!templatematching::takePartner(t.data(), m_connected)) {
                t->setMatchState(3);
                t->setAssignedDescriptor(QStringLiteral("---"));
                // Nothing of an earlier partner stays with it (its LED, its ranges).
                t->setUuid(QUuid());
                t->setActualMinRange(0.0);
                t->setActualMaxRange(0.0);
            }
            m_list.append(t);
            break;
        }
    }
    if (calc1Index != -1)
        templatematching::placeCalculated(m_list, m_templateRecords.at(calc1Index), calc1Index);
    if (calc2Index != -1)
        templatematching::placeCalculated(m_list, m_templateRecords.at(calc2Index), calc2Index);

    while (!m_connected.isEmpty()) {
        const TemplateChannelPtr r = m_connected.takeFirst();
        const QString d = r->descriptor();
        // The template's own record already stands for this calculated channel. If the template
        // has CALC-1 but not CALC-2 and both are connected, CALC-1 is skipped here and CALC-2 is
        // listed with state 4.
        if (r->kind() == 3 && ((d == kCalc1 && calc1Index != -1) || (d == kCalc2 && calc2Index != -1)))
            continue;
        r->setMatchState(4);
        // No template range exists for this row, so the channel's own range serves as the actual
        // one too. It starts inactive until the user switches it on.
        r->setActualMaxRange(r->maxRange());
        r->setActualMinRange(r->minRange());
        r->setIoActive(false);
        r->setAssignedDescriptor(d);
        m_list.append(r);
    }
}

void TemplateChannelManager::onNewOrRemoveSensorCheck()
{
    if (!m_screenActive || m_applying || m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(this, &TemplateChannelManager::rebuild, Qt::QueuedConnection);
}

void TemplateChannelManager::rebuild()
{
    // Cleared before the test below, otherwise a skipped rebuild would block all later ones. The
    // conditions are tested again because the screen may have closed while the call was queued.
    m_rebuildQueued = false;
    if (!m_screenActive || m_applying)
        return;
    // The comparison itself sends no reset signals, so they are put around it here; the first must
    // go out before the list changes.
    emit beginResetModel();
    m_list.clear();
    handleCompareTemplateChannels();
    emit endResetModel();
}

void TemplateChannelManager::clearTemplateChannelList()
{
    m_list.clear();
}

TemplateChannelList TemplateChannelManager::removeUnmatchedChannels()
{
    // The remaining records keep their order. The returned copy is a new list of the same shared
    // records, not of new ones.
    m_list.erase(std::remove_if(m_list.begin(), m_list.end(),
                                [](const TemplateChannelPtr &r) { return r->matchState() == 3; }),
                 m_list.end());
    return m_list;
}

void TemplateChannelManager::updateListBasedOnTemplateAssignement()
{
    const TemplateTargets t = targets();
    MeasurementSettings *control = applicationMeasurementSettings();
    // Tested before anything is removed, so a refused call leaves the comparison list as it was.
    // Without measurement settings there is nothing to refuse, and the application goes ahead.
    if (!t.channels || (control && control->refuseWhileHeld()))
        return;
    // Restores the flag on every way out of the method, so a later sensor report can rebuild
    // again.
    QScopedValueRollback<bool> applying(m_applying, true);
    const TemplateChannelList records = removeUnmatchedChannels();
    templatematching::apply(records, t, TemplateApplyRules());
}

void TemplateChannelManager::updateCANSensorLedStatus(QUuid id, bool status)
{
    if (ChannelsManager *channels = targets().channels)
        channels->updateCANSensorLedStatus(id, status);
}

} // namespace managers
