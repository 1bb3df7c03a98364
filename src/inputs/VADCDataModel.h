#pragma once

#include <QAbstractListModel>
#include <QPointer>

#include "inputs/VADCManager.h"

// The present converter slots of a VADCManager, one row each in slot order, for the converter
// channel list screen. Holds nothing of its own: every answer is read from the manager when
// asked. Roles are numbered from 0. GUI thread only.
class VADCDataModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(VADCManager *list READ list WRITE setList)

public:
    enum Roles {
        ChannelNameRole = 0,
        ChannelDescriptorRole,
        SignalConfiguredRole,
        UnitRole,
        MinRangeRole,
        MaxRangeRole,
        EnabledRole,
        CustomUnitRole
    };

    explicit VADCDataModel(QObject *parent = nullptr);

    // Registers the type "VADCDataModel" of "qov2.qmlcomponents" 1.0 (application start).
    static void registerQmlType();

    VADCManager *list() const { return m_list; }
    void setList(VADCManager *list);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    // Position in the manager's list of the row-th present slot, -1 when there is none.
    int slotOfRow(int row) const;

    QPointer<VADCManager> m_list;
};
