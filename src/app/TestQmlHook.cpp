#include "app/TestQmlHook.h"

#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include "channels/AbstractChannel.h"
#include "channels/ChannelsManager.h"
#include "inputs/CalcChannelMetaData.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>
#include <QUuid>

#include <cmath>

namespace managers {

namespace {
QVector<bool> boolList(const QVariant &v)
{
    QVector<bool> out;
    for (const QVariant &item : v.toList())
        out.append(item.toBool());
    return out;
}

CalcInputChannel inputFrom(const QVariantMap &m)
{
    CalcInputChannel in;
    in.name = m.value(QStringLiteral("name")).toString();
    in.id = QUuid(m.value(QStringLiteral("id")).toString());
    in.description = m.value(QStringLiteral("description")).toString();
    in.serialLabel = m.value(QStringLiteral("serialLabel")).toString();
    in.quantity = m.value(QStringLiteral("quantity")).toInt();
    in.rangeMin = m.value(QStringLiteral("rangeMin")).toDouble();
    in.rangeMax = m.value(QStringLiteral("rangeMax")).toDouble();
    in.fullScale = m.value(QStringLiteral("fullScale")).toDouble();
    in.samplingPeriod = m.value(QStringLiteral("samplingPeriod")).toLongLong();
    in.unit = m.value(QStringLiteral("unit")).toString();
    return in;
}
} // namespace

TestQmlHook::TestQmlHook(QQmlEngine *engine, ChannelsManager *channels, TraceSink trace,
                         QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_channels(channels)
    , m_trace(std::move(trace))
{
}

bool TestQmlHook::load(const QString &path)
{
    // Its own context: the hook stays out of the screens' names.
    auto *context = new QQmlContext(m_engine->rootContext(), this);
    context->setContextProperty(QStringLiteral("testHook"), this);
    QQmlComponent component(m_engine, QUrl::fromLocalFile(path));
    QObject *root = component.isReady() ? component.create(context) : nullptr;
    if (!root) {
        trace(QStringLiteral("error ") + component.errorString().simplified());
        return false;
    }
    root->setParent(this);
    m_root = root;
    trace(QStringLiteral("loaded"));
    return true;
}

QVariantMap TestQmlHook::calcInput(const QString &channelName) const
{
    if (!m_channels)
        return {};
    for (const AbstractChannel *c : m_channels->allChannels()) {
        if (c->name() != channelName)
            continue;
        return {{QStringLiteral("name"), c->name()},
                {QStringLiteral("id"), c->uuid().toString()},
                {QStringLiteral("description"), c->description()},
                {QStringLiteral("serialLabel"), c->serialLabel()},
                {QStringLiteral("quantity"), c->quantity()},
                {QStringLiteral("rangeMin"), c->rangeMin()},
                {QStringLiteral("rangeMax"), c->rangeMax()},
                {QStringLiteral("fullScale"), c->fullScale()},
                {QStringLiteral("samplingPeriod"), qlonglong(c->samplingPeriod())},
                {QStringLiteral("unit"), c->unitName()}};
    }
    return {};
}

QVariant TestQmlHook::calcChannelRecord(const QVariantMap &f) const
{
    CalcChannelMetaData r;
    const auto num = [&f](const char *key, double fallback) {
        const QVariant v = f.value(QLatin1String(key));
        return v.isValid() ? v.toDouble() : fallback;
    };
    r.sensorType = int32_t(num("sensorType", r.sensorType));
    r.sensorHandle = int32_t(num("sensorHandle", r.sensorHandle));
    r.id = QUuid(f.value(QStringLiteral("id")).toString());
    r.name = f.value(QStringLiteral("name")).toString();
    r.formulaType = int32_t(num("formulaType", r.formulaType));
    r.formula = f.value(QStringLiteral("formula")).toString();
    r.formulaString = f.value(QStringLiteral("formulaString")).toString();
    r.formulaDescription = f.value(QStringLiteral("formulaDescription")).toString();
    r.usedInputs = boolList(f.value(QStringLiteral("usedInputs")));
    for (const QVariant &in : f.value(QStringLiteral("inputs")).toList())
        r.inputs.append(inputFrom(in.toMap()));
    r.inputAssigned = boolList(f.value(QStringLiteral("inputAssigned")));
    r.minRange = num("minRange", r.minRange);
    r.maxRange = num("maxRange", r.maxRange);
    r.minSamplingPeriod = int32_t(num("minSamplingPeriod", r.minSamplingPeriod));
    r.quantity = int32_t(num("quantity", r.quantity));
    r.customUnit = f.value(QStringLiteral("customUnit")).toString();
    r.enable = f.value(QStringLiteral("enable")).toBool();
    r.IOEnable = f.value(QStringLiteral("IOEnable")).toBool();
    r.multiplicityFactor = num("multiplicityFactor", r.multiplicityFactor);
    return r.toVariant();
}

void TestQmlHook::trace(const QString &text) const
{
    if (m_trace)
        m_trace(QStringLiteral("test-qml ") + text);
}

} // namespace managers

namespace managers {

bool TestQmlHook::grabWindow(QObject *window, const QString &path) const
{
    auto *w = qobject_cast<QWindow *>(window);
    if (!w || !w->screen())
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The screen's grab: offscreen with the software renderer the window's own grab is empty.
    return w->screen()->grabWindow(w->winId()).save(path, "PNG");
}

} // namespace managers
