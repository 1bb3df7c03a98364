#pragma once

#include "templates/TemplateChannel.h"

#include <QObject>

class AnalogAuxManager;
class CalculationChannels;
class VADCManager;

namespace managers {

class ChannelsManager;

// What a template changes when it is applied: the channel list and the configuration of the AUX
// inputs, the converter and the calculated channels.
struct TemplateTargets
{
    ChannelsManager *channels = nullptr;
    AnalogAuxManager *aux = nullptr;
    VADCManager *converter = nullptr;
    CalculationChannels *calculated = nullptr;

    // The ones of the application object that is the given object's parent (all null when the
    // parent is no application object or its managers do not exist yet).
    static TemplateTargets ofParent(const QObject *object);
};

// How the start-up restore differs from applying a user template.
struct TemplateApplyRules
{
    // The channel list announces the rebuild to its views.
    bool modelReset = true;
    // Every channel is switched off before the records switch theirs on.
    bool switchAllOff = false;
    // A record whose channel exists still configures an AUX input or calculated channel.
    bool configureExisting = true;
    // An inactive record leaves its channel's description and colour alone.
    bool inactiveKeepsLook = false;
};

namespace templatematching {

// One new record per active channel, in the active list's order, appended to out.
void appendConnectedRecords(ChannelsManager *channels, TemplateChannelList &out);

// The first connected record that the template record t describes, taken out of connected: t
// becomes matched and takes the partner's ranges, UUID and name. Null when none matches.
TemplateChannelPtr takePartner(TemplateChannel *t, TemplateChannelList &connected);

// Puts a template CALC record into the compared list at its template position, or at the end
// when the list is shorter.
void placeCalculated(TemplateChannelList &list, const TemplateChannelPtr &record, int position);

// Applies the compared records in order (position i of a record is its index in records):
// order, active flags, descriptions and colours of the channels they found, and the AUX,
// converter and calculated-channel configuration the records carry. Connected channels that
// the template lacks (state 4) keep their live configuration.
void apply(const TemplateChannelList &records, const TemplateTargets &targets,
           const TemplateApplyRules &rules);

} // namespace templatematching
} // namespace managers
