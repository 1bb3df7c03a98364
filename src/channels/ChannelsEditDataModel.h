/*
 * Offers QML an editable list whose rows are ChannelInfo values, not channel pointers, so a
 * channel deleted while the page is open leaves no dangling row behind. QML sets the list property
 * to name the source, then works through the item roles, the selectedChannel properties and the
 * invokable methods. A drag spans two calls, with m_dragStart carrying state from the first to the
 * second. On the receiving side ChannelsManager::applyChannelEdits() takes rows of this kind and
 * finds each channel again by its name, so the name is the key that ties a row to its channel.
 */
#pragma once

#include "channels/ChannelInfo.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <vector>

namespace managers {
class ChannelsManager;
}

// The channel edit page's own copy of all channel rows: descriptions, colours, active flags and
// the order are edited here and reach the channels only through confirmChanges(). It also holds
// the state of the page's dialogs (selected row, colour, description or position being edited)
// and asks the channel list to light the LED of a CAN sensor while its row is chosen in a dialog.
//
// GUI thread only.
class ChannelsEditDataModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(managers::ChannelsManager *list READ list WRITE setList)
    Q_PROPERTY(int selectedChannel READ selectedChannel WRITE setSelectedChannel NOTIFY selectedChannelChanged)
    Q_PROPERTY(QString selectedChannelColor READ selectedChannelColor WRITE setSelectedChannelColor NOTIFY selectedChannelColorChanged)
    Q_PROPERTY(QString selectedChannelName READ selectedChannelName WRITE setSelectedChannelName NOTIFY selectedChannelNameChanged)
    Q_PROPERTY(QString selectedChannelDescriptorAndPosition READ selectedChannelDescriptorAndPosition WRITE setSelectedChannelDescriptorAndPosition NOTIFY selectedChannelDescriptorAndPositionChanged)
    Q_PROPERTY(QString selectedChannelTextColor READ selectedChannelTextColor NOTIFY selectedChannelTextColorChanged)
    Q_PROPERTY(bool channelDescriptionEditEnable READ channelDescriptionEditEnable WRITE setChannelDescriptionEditEnable NOTIFY channelDescriptionEditEnableChanged)
    Q_PROPERTY(bool channelIndexPositionEnable READ channelIndexPositionEnable WRITE setChannelIndexPositionEnable NOTIFY channelIndexPositionEnableChanged)
    Q_PROPERTY(bool channelColorEdit READ channelColorEdit WRITE setChannelColorEdit NOTIFY channelColorEditChanged)

public:
    // Numbering starts above Qt::UserRole so that no role collides with Qt's built-in ones such as
    // Qt::DisplayRole. A role added here also needs its entry in roleNames(), or QML delegates
    // cannot reach it.
    enum Roles {
        NameRole = Qt::UserRole + 1,
        ShortNameRole,
        DescriptionRole,
        MinRangeRole,
        MaxRangeRole,
        FullScaleRole,
        UnitRole,
        ColorRole,
        TextColorRole,
        ActiveIORole
    };

    explicit ChannelsEditDataModel(QObject *parent = nullptr);

    // Registers the type "ChannelsEditDataModel" of "qov2.qmlcomponents" 1.0.
    static void registerQmlType();

    // Null before a list is set and again once the manager has been destroyed, since m_list is a
    // QPointer. The property has no notify signal, so a QML binding on it is not re-evaluated when
    // the list changes.
    managers::ChannelsManager *list() const { return m_list; }
    void setList(managers::ChannelsManager *list);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

    int selectedChannel() const { return m_selectedChannel; }
    void setSelectedChannel(int row);
    QString selectedChannelColor() const { return m_selectedChannelColor; }
    void setSelectedChannelColor(const QString &colour);
    QString selectedChannelName() const { return m_selectedChannelName; }
    void setSelectedChannelName(const QString &name);
    QString selectedChannelDescriptorAndPosition() const { return m_selectedChannelDescriptorAndPosition; }
    void setSelectedChannelDescriptorAndPosition(const QString &text);
    // Read-only for QML: the property has no WRITE, only a notify signal.
    QString selectedChannelTextColor() const { return m_selectedChannelTextColor; }
    bool channelDescriptionEditEnable() const { return m_channelDescriptionEditEnable; }
    void setChannelDescriptionEditEnable(bool on);
    bool channelIndexPositionEnable() const { return m_channelIndexPositionEnable; }
    void setChannelIndexPositionEnable(bool on);
    bool channelColorEdit() const { return m_channelColorEdit; }
    void setChannelColorEdit(bool on);

    // The rows as they stand, for tests and the screen.
    const std::vector<ChannelInfo> &rows() const { return m_rows; }

    Q_INVOKABLE void updateChannelDescriptor();
    Q_INVOKABLE void dragStartIndexSet(int index);
    Q_INVOKABLE void dragStopIndexSet(int newIndex);
    Q_INVOKABLE void confirmChanges();

signals:
    void selectedChannelChanged();
    void selectedChannelColorChanged();
    void selectedChannelNameChanged();
    void channelDescriptionEditEnableChanged();
    void selectedChannelDescriptorAndPositionChanged();
    void channelIndexPositionEnableChanged();
    void selectedChannelTextColorChanged();
    // Carries the same arguments as ChannelsManager::updateCANSensorLedStatus(), the channel's
    // uuid and the wanted LED state.
    void blinkLedSelectedCANChannel(QUuid id, bool state);
    void channelColorEditChanged();

private:
    // Rejects -1, the initial value of m_selectedChannel and m_dragStart; with 3 rows only 0, 1
    // and 2 pass. The cast keeps the comparison signed.
    bool validRow(int row) const { return row >= 0 && row < int(m_rows.size()); }
    static bool isCanRow(const ChannelInfo &row);
    void moveRow(int from, int to);
    void allRowsChanged(const QVector<int> &roles);

    // Does not own the manager. It turns null by itself when the manager is deleted, so test it
    // before use.
    QPointer<managers::ChannelsManager> m_list;
    std::vector<ChannelInfo> m_rows;
    // Both row numbers start at -1, which validRow() refuses, so nothing counts as dragged or
    // selected at first.
    int m_dragStart = -1;
    int m_selectedChannel = -1;
    QString m_selectedChannelColor;
    QString m_selectedChannelName;
    QString m_selectedChannelDescriptorAndPosition;
    QString m_selectedChannelTextColor;
    bool m_channelDescriptionEditEnable = false;
    bool m_channelIndexPositionEnable = false;
    bool m_channelColorEdit = false;
};
