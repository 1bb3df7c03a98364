/*
 * Carries a compared template over to the live channel list and to the AUX, converter and
 * calculated-channel managers. takePartner and placeCalculated prepare the records by storing in
 * each matched one the name under which its channel is looked up later, so matching has to be
 * finished before apply runs. apply walks the records in order: a channel found by that name is
 * moved and updated, while an AUX or CALC record without one configures its input and leaves hints
 * for the channel to come. Calculated channels are restored after that loop, and the lists are
 * published last.
 */
#include "templates/TemplateAssignment.h"

#include "app/GuiManager.h"
#include "app/QtApplicationManager.h"
#include "channels/AbstractChannel.h"
#include "channels/ChannelsManager.h"
#include "channels/SensorDeviceManager.h"
#include "inputs/AnalogAuxManager.h"
#include "inputs/CalcChannelMetaData.h"
#include "inputs/CalculationChannelEnums.h"
#include "inputs/CalculationChannels.h"
#include "inputs/VADCManager.h"
#include "templates/TemplateChannel.h"

namespace managers {

TemplateTargets TemplateTargets::ofParent(const QObject *object)
{
    TemplateTargets t;
    QObject *parent = object ? object->parent() : nullptr;
    auto *app = parent ? qobject_cast<QtApplicationManager *>(parent) : nullptr;
    if (!app)
        return t;
    // The two managers are looked up independently, so the result can hold a channel list without
    // the other targets, or the reverse. Users of the struct have to check each pointer.
    if (SensorDeviceManager *sensors = app->sensorDeviceManager())
        t.channels = sensors->channelsManager();
    if (GuiManager *gui = app->guiManager()) {
        t.aux = gui->analogAuxManager();
        t.converter = gui->vadcManager();
        t.calculated = gui->calculationChannels();
    }
    return t;
}

namespace templatematching {

namespace {

const QString kAux1 = QStringLiteral("AUX-1");
const QString kAux2 = QStringLiteral("AUX-2");
const QString kCalc1 = QStringLiteral("CALC-1");
const QString kCalc2 = QStringLiteral("CALC-2");

AbstractChannel *channelNamed(const ChannelsManager::ChannelVector &all, const QString &name)
{
    // A record that found no partner has an empty assigned name; it must not pick up a channel
    // whose own name is empty.
    if (name.isEmpty())
        return nullptr;
    for (AbstractChannel *c : all) {
        if (c->name() == name)
            return c;
    }
    return nullptr;
}

void fillFromChannel(CalcInputChannel &in, const AbstractChannel *c)
{
    in.name = c->name();
    in.id = c->uuid();
    in.description = c->description();
    in.serialLabel = c->serialLabel();
    in.quantity = c->quantity();
    in.rangeMin = c->rangeMin();
    in.rangeMax = c->rangeMax();
    in.fullScale = c->fullScale();
    in.samplingPeriod = c->samplingPeriod();
    in.unit = c->unitName();
}

// Unlike fillFromChannel, this leaves the id and the sampling period as they were, and the
// record's upper range also serves as full scale.
void fillFromRecord(CalcInputChannel &in, const TemplateChannel *u)
{
    in.name = u->descriptor();
    in.description = u->description();
    in.serialLabel = u->serialNumber();
    in.quantity = u->quantity();
    in.rangeMin = u->minRange();
    in.rangeMax = u->maxRange();
    in.fullScale = u->maxRange();
    in.unit = u->customUnit();
}

// Made for a single run: the calculated-channel flags start as false and are not reset afterwards.
class Application
{
public:
    Application(const TemplateChannelList &records, const TemplateTargets &targets,
                const TemplateApplyRules &rules)
        : m_records(records), m_targets(targets), m_rules(rules),
          m_all(targets.channels->allChannelsRef()), m_active(targets.channels->activeChannelsRef())
    {
    }

    void run()
    {
        ChannelsManager *list = m_targets.channels;
        if (m_rules.modelReset)
            emit list->preModelReset();
        // The active list is rebuilt from nothing: applyRecord appends the channels of active
        // records, so its order becomes the record order.
        m_active.clear();
        if (m_rules.switchAllOff) {
            for (AbstractChannel *c : qAsConst(m_all))
                c->setIoEnabled(false);
        }
        for (int i = 0; i < m_records.size(); ++i)
            applyRecord(i, m_records.at(i).data());
        // Waits until every record is applied, so channel order and active flags are settled by
        // then. Only a calculated channel that a record loaded is restored, with that record's
        // active flag.
        if (m_targets.calculated) {
            for (int n = 0; n < 2; ++n) {
                if (m_calcRestored[n])
                    m_targets.calculated->restoreCalculationChannel(n, m_calcActive[n]);
            }
        }
        // Published inside the reset bracket, once both lists are complete. Nothing between the
        // two signals may return early, or the views would be left in an unfinished reset.
        list->publishLists();
        if (m_rules.modelReset)
            emit list->postModelReset();
    }

private:
    void applyRecord(int i, const TemplateChannel *t)
    {
        const QString d = t->descriptor();
        // A connected channel that the template lacks keeps what it is configured as now.
        const bool configure = t->matchState() != 4;
        AbstractChannel *ch = channelNamed(m_all, t->assignedDescriptor());
        if (!ch) {
            if (!configure)
                return;
            // Only CALC and AUX records can bring a channel into being. A record of another kind
            // without a channel is skipped but still uses up its index, so the records after it
            // keep their positions.
            if (d == kCalc1 || d == kCalc2)
                calculated(d == kCalc1 ? 0 : 1, i, t, false);
            else if (d == kAux1 || d == kAux2)
                missingAux(d == kAux1 ? 0 : 1, i, t);
            return;
        }
        if (configure && m_rules.configureExisting) {
            if (d == kAux1 || d == kAux2)
                auxSettings(d == kAux1 ? 0 : 1, t);
            else if (d == kCalc1 || d == kCalc2)
                calculated(d == kCalc1 ? 0 : 1, i, t, true);
        }
        // This does not depend on configureExisting: a converter record configures its slot even
        // when AUX and CALC settings are left alone.
        if (configure && t->isVadcChannel())
            converterSettings(ch, t);
        // Moves the channel to the record's index and shifts those between. With A, B, C in the
        // list, record 0 finding C calls move(2, 0) and gives C, A, B. When records outnumber
        // channels, an index past the end leaves the channel where it is.
        const int j = m_all.indexOf(ch);
        if (i != j && i < m_all.size())
            m_all.move(j, i);
        ch->setIoEnabled(t->ioActive());
        if (t->ioActive() || !m_rules.inactiveKeepsLook) {
            ch->setDescription(t->description());
            // An AUX channel's description is its input's name, kept with the input.
            if (m_targets.aux && (ch->name() == kAux1 || ch->name() == kAux2))
                m_targets.aux->updateAuxDescription(ch->name() == kAux1 ? 1 : 2, t->description());
            // A record made from a connected channel has no colour: the channel keeps its own.
            if (!t->color().isEmpty())
                ch->setColour(t->color());
        }
        if (t->ioActive())
            m_active.append(ch);
    }

    // Procedure A.
    void auxSettings(int n, const TemplateChannel *t)
    {
        AnalogAuxManager *aux = m_targets.aux;
        if (!aux)
            return;
        // Here 0 stands for AUX-1 and 1 for AUX-2, whereas updateAuxDescription counts them from
        // 1.
        const bool one = n == 0;
        one ? aux->setAUX1Name(t->description()) : aux->setAUX2Name(t->description());
        one ? aux->setAUX1Unit(t->quantity()) : aux->setAUX2Unit(t->quantity());
        if (t->quantity() == 1)
            one ? aux->setAUX1CustomUnit(t->customUnit()) : aux->setAUX2CustomUnit(t->customUnit());
        one ? aux->setAUX1InputSignal(t->inputSignal()) : aux->setAUX2InputSignal(t->inputSignal());
        // The range setters take text, so each limit is written with six significant digits:
        // 12.3456789 becomes "12.3457" and 1234567 becomes "1.23457e+06".
        const QString min = QString::number(t->minRange(), 'g', 6);
        const QString max = QString::number(t->maxRange(), 'g', 6);
        one ? aux->setAUX1MinRange(min) : aux->setAUX2MinRange(min);
        one ? aux->setAUX1MaxRange(max) : aux->setAUX2MaxRange(max);
        one ? aux->setAUX1IOEnable(t->ioActive()) : aux->setAUX2IOEnable(t->ioActive());
    }

    // Procedure A for an input without channel, then the hints that put the channel the input
    // makes at the record's position with its colour.
    void missingAux(int n, int i, const TemplateChannel *t)
    {
        auxSettings(n, t);
        // The hints have to be in place before the input is switched on below, because the channel
        // made for it takes position, colour and active flag from them.
        ChannelsManager *list = m_targets.channels;
        if (n == 0) {
            list->setAux1Pending(true);
            list->setAux1Colour(t->color());
            list->setAux1Position(i);
            list->setAux1Active(t->ioActive());
        } else {
            list->setAux2Pending(true);
            list->setAux2Colour(t->color());
            list->setAux2Position(i);
            list->setAux2Active(t->ioActive());
        }
        // Switching the input on marks it active again: the hint keeps the record's flag.
        if (m_targets.aux)
            n == 0 ? m_targets.aux->setAUX1Enable(true) : m_targets.aux->setAUX2Enable(true);
    }

    // Procedure V.
    void converterSettings(const AbstractChannel *ch, const TemplateChannel *t)
    {
        VADCManager *vadc = m_targets.converter;
        if (!vadc)
            return;
        // Held as an own copy, so changes the setters make to the converter's list do not disturb
        // the loop.
        const QVector<VADCChannelDataItem> converterSlots = vadc->vadcChannelList();
        for (int k = 0; k < converterSlots.size(); ++k) {
            if (converterSlots.at(k).channelId != ch->uuid())
                continue;
            // The setters below act on the selected slot, so selecting comes first. The selection
            // is not put back afterwards.
            vadc->setSelectedVADCChannel(k);
            vadc->setVADCSignalInputAtSelectedIndex(t->vadcInputSignal());
            vadc->setVADCChannelConfiguredSignalTypeAtSelectedIndex(
                VADCEnums::signalConfiguredTypeOf(t->vadcOutputSignal()));
            vadc->setVADCChannelMinRangeAtSelectedIndex(t->minRange());
            vadc->setVADCChannelMaxRangeAtSelectedIndex(t->maxRange());
            vadc->setVADCChannelUnitAtSelectedIndex(VADCEnums::quantityTypeOf(t->quantity()));
            vadc->setVADCChannelNameAtSelectedIndex(t->description());
        }
    }

    // Rule G: the input from the channel a record of that name found, else from the record.
    bool inputFromComparison(const QString &d, CalcInputChannel &in) const
    {
        // A record without a channel does not end this pass, since a later one of the same name
        // may have found one. The input follows the partner, not the template's name: if record
        // "CAN-1" was matched to the connected "CAN-3", the input is filled from CAN-3.
        for (const TemplateChannelPtr &u : m_records) {
            if (u->descriptor() != d)
                continue;
            if (const AbstractChannel *c = channelNamed(m_all, u->assignedDescriptor())) {
                fillFromChannel(in, c);
                return true;
            }
        }
        // Without a channel the first record of that name describes the input, which counts as
        // unassigned. If no record has the name, the input keeps its default values.
        for (const TemplateChannelPtr &u : m_records) {
            if (u->descriptor() == d) {
                fillFromRecord(in, u.data());
                break;
            }
        }
        return false;
    }

    // Rule N: an AUX input of a channel not made yet is described from its record; the AUX
    // channel comes later, when the co-processor has set the input up.
    bool inputForNewChannel(const QString &d, CalcInputChannel &in) const
    {
        if (d != kAux1 && d != kAux2)
            return inputFromComparison(d, in);
        for (const TemplateChannelPtr &u : m_records) {
            if (u->descriptor() == d) {
                fillFromRecord(in, u.data());
                // fillFromRecord sets no sampling period, so it is given here.
                in.samplingPeriod = 1000;
                break;
            }
        }
        return false;
    }

    // Procedure C; existing tells rule G from rule N.
    void calculated(int n, int i, const TemplateChannel *t, bool existing)
    {
        CalcChannelMetaData r;
        r.name = t->description();
        r.formulaType = t->formula();
        if (t->formula() == CalculationChannelEnums::Multiply)
            r.multiplicityFactor = t->multiplicityFactor();
        r.IOEnable = t->ioActive();
        const QStringList inputs = t->inputChannels();
        // Entry p of inputs and of inputAssigned both belong to input name p, so the two are sized
        // together.
        r.inputs.resize(inputs.size());
        r.inputAssigned.fill(false, inputs.size());
        for (int p = 0; p < inputs.size(); ++p)
            r.inputAssigned[p] = existing ? inputFromComparison(inputs.at(p), r.inputs[p])
                                          : inputForNewChannel(inputs.at(p), r.inputs[p]);
        // There is no active hint as for the AUX inputs; the flag is kept here until run hands it
        // to restoreCalculationChannel.
        m_calcActive[n] = t->ioActive();
        ChannelsManager *list = m_targets.channels;
        if (n == 0) {
            list->setCalc1Pending(true);
            list->setCalc1Colour(t->color());
            list->setCalc1Position(i);
        } else {
            list->setCalc2Pending(true);
            list->setCalc2Colour(t->color());
            list->setCalc2Position(i);
        }
        if (m_targets.calculated)
            m_targets.calculated->loadCalculationChannel(n, r);
        m_calcRestored[n] = true;
    }

    // Held by reference, so the arguments must outlive run; apply creates and runs the object in
    // one statement.
    const TemplateChannelList &m_records;
    const TemplateTargets &m_targets;
    const TemplateApplyRules &m_rules;
    // These are the channel manager's own lists, so moving, clearing and appending change them
    // directly.
    ChannelsManager::ChannelVector &m_all;
    ChannelsManager::ChannelVector &m_active;
    bool m_calcRestored[2] = {false, false};
    bool m_calcActive[2] = {false, false};
};

} // namespace

void appendConnectedRecords(ChannelsManager *channels, TemplateChannelList &out)
{
    if (!channels)
        return;
    std::vector<TemplateChannel *> made;
    channels->buildTemplateChannels(made);
    for (TemplateChannel *r : made)
        out.append(TemplateChannelPtr(r));
}

TemplateChannelPtr takePartner(TemplateChannel *t, TemplateChannelList &connected)
{
    for (int k = 0; k < connected.size(); ++k) {
        // A copy of the pointer rather than a reference, because remove drops the list's entry
        // before the record is returned. Taking it out also keeps a second, identical template
        // record from getting the same partner.
        const TemplateChannelPtr o = connected.at(k);
        if (t->compareWithChannel(o.data()) != 0)
            continue;
        t->setMatchState(1);
        t->setActualMaxRange(o->maxRange());
        t->setActualMinRange(o->minRange());
        t->setUuid(o->uuid());
        t->setAssignedDescriptor(o->descriptor());
        connected.remove(k);
        return o;
    }
    return nullptr;
}

void placeCalculated(TemplateChannelList &list, const TemplateChannelPtr &record, int position)
{
    record->setMatchState(1);
    // The record names itself as partner without a check that such a channel exists. If none does,
    // applyRecord finds nothing under the name and sets the calculated channel up as a new one.
    record->setAssignedDescriptor(record->descriptor());
    // The position must not be negative. With two entries, position 5 appends at index 2, while
    // position 1 inserts before the second entry.
    if (position < list.size())
        list.insert(position, record);
    else
        list.append(record);
}

void apply(const TemplateChannelList &records, const TemplateTargets &targets,
           const TemplateApplyRules &rules)
{
    // The constructor of Application uses the channel list at once, so this check has to come
    // first; the other targets may be null and are tested where they are used.
    if (!targets.channels)
        return;
    Application(records, targets, rules).run();
}

} // namespace templatematching
} // namespace managers
