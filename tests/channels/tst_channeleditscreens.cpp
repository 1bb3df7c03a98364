// The channel edit and sensor information screens in a real QML engine offscreen (Qt Quick Test,
// file qml/tst_channeleditscreens.qml), driven by touches and keys against a real channel list
// whose LED requests reach the simulated co-processor.
#include "ChannelEditRig.h"
#include "QmlScreenSupport.h"
#include "app/KeypadsManager.h"
#include "app/QmlEnumRegistration.h"
#include "channels/ChannelsDataModel.h"
#include "channels/ChannelsEditDataModel.h"
#include "channels/SensorInformationDataModel.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QApplication>
#include <QtQuickTest>

namespace {
using qmlscreens::StandIn;

const StandIn kStandIns[] = {
    {"screenShot", "property int shots: 0; function createScreenshot() { shots++ }"},
    {"languageUpdateList", "property string emptyString: ''; property string decimalMark: ','"},
};

// What the tests need beyond the screens' objects.
class EditTest : public QObject
{
    Q_OBJECT
public:
    EditTest(ChannelEditRig *rig, QObject *parent)
        : QObject(parent), m_rig(rig)
    {
    }
    // The LED of a sensor as the simulated co-processor holds it: 1 on, 0 off, -1 never set.
    Q_INVOKABLE int led(int sensor) const { return m_rig->simulator()->ledState(uint16_t(sensor)); }
    // Name, description, colour and active flag of every channel, in list order.
    Q_INVOKABLE QStringList channels() const
    {
        QStringList out;
        for (AbstractChannel *c : m_rig->list()->allChannels())
            out << QStringList{c->name(), c->description(), c->colour(), c->isIoEnabled() ? "on" : "off"}.join('|');
        return out;
    }
    Q_INVOKABLE void setColour(int index, const QString &colour) const
    {
        m_rig->list()->allChannels().at(index)->setColour(colour);
    }
    // Back to the starting list: every channel active but the first, plain colours, no texts.
    Q_INVOKABLE void reset() const
    {
        std::vector<ChannelInfo> rows = m_rig->rows();
        std::sort(rows.begin(), rows.end(), [](const ChannelInfo &a, const ChannelInfo &b) {
            static const QStringList order{"INA-4", "INA-4T", "CAN-1", "CAN-1T", "CAN-2", "CALC-1", "CALC-2"};
            return order.indexOf(a.name) < order.indexOf(b.name);
        });
        const char *colours[] = {"#2f5597", "#ffe699", "#00b050", "#ffc003", "#7030a0", "#d0cece", "#ff0000"};
        for (size_t i = 0; i < rows.size(); ++i) {
            rows[i].activeIO = i != 0;
            rows[i].description = QString();
            rows[i].color = QString::fromLatin1(colours[i]);
        }
        m_rig->list()->applyChannelEdits(rows);
    }
    Q_INVOKABLE bool grab(QQuickItem *item, const QString &name) const { return qmlscreens::grab(item, name); }

private:
    ChannelEditRig *m_rig;
};

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        // The channel views the screens return to.
        QmlEnumRegistration::registerAll();
        ChannelsDataModel::registerQmlType();
        ChannelsEditDataModel::registerQmlType();
        SensorInformationDataModel::registerQmlType();
        m_rig = new ChannelEditRig;
        m_objects = {
            {"channelsManager", m_rig->list()},
            {"keyPads", new KeypadsManager(this)},
        };
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        qmlscreens::publish(engine, m_objects, kStandIns, int(std::size(kStandIns)));
        engine->rootContext()->setContextProperty(QStringLiteral("editTest"), new EditTest(m_rig, engine));
    }

    void cleanupTestCase() { delete m_rig; }

private:
    ChannelEditRig *m_rig = nullptr;
    QList<QPair<const char *, QObject *>> m_objects;
};
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv); // the channel views it returns to hold a chart
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "channeleditscreens",
                                      QOVII_SOURCE_DIR "/tests/channels/qml/tst_channeleditscreens.qml", &setup);
}

#include "tst_channeleditscreens.moc"
