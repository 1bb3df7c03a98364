#pragma once

#include "channels/ActiveChannelsListModel.h"

class QTimer;

namespace managers {
class ChannelsManager;
}

// The active channels as the live views show them (four-tile, nine-tile, curve legend): one row
// per active channel in list order, with formatted value, minimum and maximum. Every 300 ms it
// tells the views to re-read the changing roles, so the channels need not signal each block;
// only while its view is on screen (refreshing), and at once when it comes back.
//
// GUI thread only; takes no lock of the channel list.
class ChannelsDataModel : public ActiveChannelsListModel
{
    Q_OBJECT
    Q_PROPERTY(managers::ChannelsManager *list READ list WRITE setList)
    Q_PROPERTY(bool refreshing READ refreshing WRITE setRefreshing NOTIFY refreshingChanged)

public:
    enum Roles {
        NameRole = Qt::UserRole + 1,
        ShortNameRole,
        DescriptionRole,
        InstantValueRole,
        MinValueRole,
        MaxValueRole,
        FullScaleRole,
        UnitRole,
        ColorRole,
        TextColorRole,
        IsUFLRole,
        IsOFLRole
    };

    static constexpr int kRefreshIntervalMs = 300;

    explicit ChannelsDataModel(QObject *parent = nullptr);

    // Registers the type "ChannelsDataModel" of "qov2.qmlcomponents" 1.0 (application start).
    static void registerQmlType();

    void setList(managers::ChannelsManager *list);
    bool refreshing() const { return m_refreshing; }
    void setRefreshing(bool on);
    // Whether the refresh ticks run.
    bool ticking() const;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Text colour on a tile of that colour: black on the six light colours, white otherwise.
    static QString textColorFor(const QString &colour);
    // The first character and the name from its fifth character on.
    static QString shortName(const QString &name);
    // Value text: fixed notation with the decimals, "." replaced by ",", left-padded to width.
    static QString formatValue(double v, int decimals, int width);
    // What a channel without a value shows in place of one ("InErr").
    static QString inErrText();

signals:
    void refreshingChanged();

private:
    void refresh();

    QTimer *m_timer;
    bool m_refreshing = true;
};
