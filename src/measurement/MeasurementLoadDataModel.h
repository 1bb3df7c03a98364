#pragma once

#include <QAbstractListModel>
#include <QPointer>

class MeasurementLoadDataList;

// The channel strip of the measurement viewer (QML type "MeasurementLoadDataModel"): one row per
// channel of the loaded measurement, with its value at the cursor. Holds no data of its own;
// the rows are those the viewer had when the list was set. GUI thread only.
class MeasurementLoadDataModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(MeasurementLoadDataList *list READ list WRITE setList)

public:
    enum Roles {
        NameRole = Qt::UserRole + 1,
        DescriptionRole,
        ColorRole,
        ValueRole,
        MinRangeRole,
        MaxRangeRole,
        UnitRole,
        OpacityRole,
        TextColorRole,
    };

    explicit MeasurementLoadDataModel(QObject *parent = nullptr);

    static void registerQmlType();
    // The text colour on a band of that colour: black on the light channel colours.
    static QString textColorFor(const QString &colour);
    // A value as the strip shows it: "-" when it is not a number.
    static QString valueText(double value, int decimalPlaces);

    MeasurementLoadDataList *list() const { return m_list; }
    void setList(MeasurementLoadDataList *list);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QPointer<MeasurementLoadDataList> m_list;
};
