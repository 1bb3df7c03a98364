#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QUuid>

namespace managers {

class TemplateChannel;
class TemplateChannelManager;

// The comparison list of a TemplateChannelManager for the channel assignment screens: one row per
// record, read from the manager by position whenever asked (rows that no longer exist answer
// nothing). The user switches a row's channel active or inactive; selecting a CAN row lights
// its sensor's LED. Roles are numbered from 0. GUI thread only.
class TemplateChannelDataModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(managers::TemplateChannelManager *list READ list WRITE setList)
    Q_PROPERTY(int selectedChannel READ selectedChannel WRITE setSelectedChannel NOTIFY selectedChannelChanged)

public:
    enum Roles {
        NameRole = 0,
        DescriptorRole,
        ChannelColorRole,
        SerialNumberRole,
        BoxInformationRole,
        MinRangeRole,
        MaxRangeRole,
        ActualMinRangeRole,
        ActualMaxRangeRole,
        ChannelIOActiveRole,
        ColorStringRole,
        UnitStringRole
    };

    explicit TemplateChannelDataModel(QObject *parent = nullptr);
    // The LED this model lit goes off with it.
    ~TemplateChannelDataModel() override;

    // Registers the type "TemplateChannelDataModel" of "qov2.qmlcomponents" 1.0.
    static void registerQmlType();

    TemplateChannelManager *list() const { return m_list; }
    void setList(TemplateChannelManager *list);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void selectedChannelChanged();
    void blinkLedSelectedCANChannel(QUuid id, bool state);

public slots:
    int selectedChannel() const { return m_selected; }
    void setSelectedChannel(int newSelectedChannel);

private:
    TemplateChannel *record(int row) const;
    // Switches off the LED this model switched on, wherever its row stands now.
    void switchLedOff();
    // The manager rebuilds its list: the lit LED goes off and no row stays selected.
    void listResetStarts();
    void listResetEnds();

    QPointer<TemplateChannelManager> m_list;
    int m_selected = -1;
    // The channel whose sensor LED this model switched on (null: none).
    QUuid m_litChannel;
    bool m_selectionDropped = false;
};

} // namespace managers
