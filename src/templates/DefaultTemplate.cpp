#include "templates/DefaultTemplate.h"

#include "app/GuiManager.h"
#include "app/QtApplicationManager.h"
#include "measurement/MeasurementSettings.h"
#include "templates/HandleOpenTemplate.h"

namespace managers {

namespace {
const QString kCalc1 = QStringLiteral("CALC-1");
const QString kCalc2 = QStringLiteral("CALC-2");
} // namespace

DefaultTemplate::DefaultTemplate(QObject *parent)
    : QObject(parent)
{
    // Nothing is compared yet: the co-processor link starts after this object, so no sensor
    // is known.
    HandleOpenTemplate *reader = HandleOpenTemplate::getInstance();
    reader->handleOpenDefaultTemplate();
    m_templateChannels = reader->templateChannels();
    for (const TemplateChannelPtr &t : qAsConst(m_templateChannels))
        m_savedActive.append(t->ioActive());
}

DefaultTemplate::~DefaultTemplate() = default;

void DefaultTemplate::setTargets(const TemplateTargets &targets)
{
    m_targets = targets;
    m_ownTargets = true;
}

TemplateTargets DefaultTemplate::targets() const
{
    return m_ownTargets ? m_targets : TemplateTargets::ofParent(this);
}

void DefaultTemplate::setIsOneChannelMatching(bool value)
{
    const bool wasOpen = questionOpen();
    m_isOneChannelMatching = value;
    // Open before it is announced: the screens ask whether it is.
    if (questionOpen() != wasOpen)
        emit questionOpenChanged();
    emit isOneChannelMatchingChanged();
}

void DefaultTemplate::startCompare()
{
    initDefaultTemplate();
}

void DefaultTemplate::initDefaultTemplate()
{
    if (compare())
        setIsOneChannelMatching(true);
}

bool DefaultTemplate::compare()
{
    m_compared.clear();
    // Each comparison offers the channels active now, once each: records of an earlier
    // comparison would offer a channel twice, or one that has gone since.
    m_connected.clear();
    templatematching::appendConnectedRecords(targets().channels, m_connected);
    if (m_templateChannels.isEmpty())
        return false;

    int calc1 = -1;
    int calc2 = -1;
    bool found = false;
    for (int i = 0; i < m_templateChannels.size(); ++i) {
        const TemplateChannelPtr &t = m_templateChannels.at(i);
        // An earlier comparison switched off what was missing then.
        t->setIoActive(m_savedActive.at(i));
        switch (t->kind()) {
        case 3:
            if (t->descriptor() == kCalc1)
                calc1 = i;
            else if (t->descriptor() == kCalc2)
                calc2 = i;
            break;
        case 2:
            t->setMatchState(1);
            m_compared.append(t);
            found = true;
            break;
        default:
            if (templatematching::takePartner(t.data(), m_connected)) {
                found = true;
            } else {
                t->setMatchState(3);
                t->setAssignedDescriptor(QString());
                t->setIoActive(false);
                t->setUuid(QUuid());
            }
            m_compared.append(t);
            break;
        }
    }
    if (calc1 != -1)
        templatematching::placeCalculated(m_compared, m_templateChannels.at(calc1), calc1);
    if (calc2 != -1)
        templatematching::placeCalculated(m_compared, m_templateChannels.at(calc2), calc2);
    return found;
}

void DefaultTemplate::handleLoadDefaultTemplate()
{
}

bool DefaultTemplate::loadPreviousConfiguration(bool status)
{
    // Without a question nothing is restored: an unusable file, or nothing of it matched.
    if (!status || !m_isOneChannelMatching) {
        answered();
        return true;
    }
    // The last configuration would replace what a recording rests on: no answer yet.
    auto *app = qobject_cast<QtApplicationManager *>(parent());
    GuiManager *gui = app ? app->guiManager() : nullptr;
    MeasurementSettings *control = gui ? gui->measurementHandling() : nullptr;
    if (control && control->refuseWhileHeld())
        return false;
    answered();
    // The channels of sensors described before the end of detection may have come only after
    // it (a busy start): compared at the question, they would be restored as missing.
    compare();
    applyDefaultTemplate();
    if (control)
        control->handleUpdateMeasurementConfigurationTemplate();
    return true;
}

void DefaultTemplate::answered()
{
    const bool wasOpen = questionOpen();
    m_answered = true;
    if (wasOpen)
        emit questionOpenChanged();
}

void DefaultTemplate::applyDefaultTemplate()
{
    TemplateApplyRules rules;
    rules.modelReset = false;
    rules.switchAllOff = true;
    rules.configureExisting = false;
    rules.inactiveKeepsLook = true;
    templatematching::apply(m_compared, targets(), rules);
}

} // namespace managers
