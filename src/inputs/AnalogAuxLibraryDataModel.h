#pragma once

#include <QAbstractListModel>
#include <QPointer>

class AnalogAuxLibraryDataList;

// The presets of the AUX library for the library screens; every value is read from the library
// when asked. A change of any row's marks is announced for all rows, so the previously marked
// row loses its highlight in the same update.
class AnalogAuxLibraryDataModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(AnalogAuxLibraryDataList *list READ list WRITE setList)

public:
    enum Roles {
        AuxNameRole = 0,
        SignalInputRole = 1,
        UnitRole = 2,
        RangeRole = 3,
        IsSelectedAux1Role = 4,
        IsSelectedAux2Role = 5,
        CustomUnitRole = 6,
    };

    explicit AnalogAuxLibraryDataModel(QObject *parent = nullptr);

    static void registerQmlType();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

    AnalogAuxLibraryDataList *list() const;
    void setList(AnalogAuxLibraryDataList *list);

private:
    QPointer<AnalogAuxLibraryDataList> m_list;
};
