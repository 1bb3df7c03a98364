#pragma once

#include "channels/ChannelInfo.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QUuid>

#include <vector>

class QTimer;
class MeasurementDataLogger;

namespace managers {
class ChannelsManager;
}

// The channels that can start a data-logger recording (the IO-enabled ones, in list order) with
// their live values, for the trigger-input screen: the user marks one row and confirms it into
// the data-logger configuration. Every 100 ms the views re-read the value role only.
//
// GUI thread only.
class MeasurementDataLoggerTriggerDataModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(managers::ChannelsManager *list READ list WRITE setList)
    Q_PROPERTY(MeasurementDataLogger *dataLoggerSettings READ dataLoggerSettings WRITE setDataLoggerSettings)

public:
    enum Roles {
        NameRole = Qt::UserRole + 1,
        DescriptionRole,
        InstantValueRole,
        UnitRole,
        IsSelectedRole
    };

    static constexpr int kRefreshIntervalMs = 100;

    explicit MeasurementDataLoggerTriggerDataModel(QObject *parent = nullptr);

    // Registers the type of the same name in "qov2.qmlcomponents" 1.0 (application start).
    static void registerQmlType();

    managers::ChannelsManager *list() const { return m_list; }
    void setList(managers::ChannelsManager *list);
    MeasurementDataLogger *dataLoggerSettings() const { return m_dataLoggerSettings; }
    void setDataLoggerSettings(MeasurementDataLogger *logger);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

    // "OFL" / "UFL" at the ends of the double range, else fixed notation with the screen's decimal mark.
    static QString valueText(double value, int decimals);

public slots:
    void confirmChanges();
    void removeChannelWithId(QUuid id);
    void addNewChannel(QUuid id);

private:
    void refreshInstantValues();
    void fillRows();

    QPointer<managers::ChannelsManager> m_list;
    std::vector<ChannelInfo> m_rows;
    std::vector<bool> m_selected;
    QPointer<MeasurementDataLogger> m_dataLoggerSettings;
    QTimer *m_timer;
};
