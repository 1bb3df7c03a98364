#pragma once

#include <QAbstractListModel>

class LanguageUpdateList;

// The language list for the language selection screen: role "languageName" and role
// "isSelected" (setting it selects the row's language). GUI thread only.
class LanguageUpdateModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(LanguageUpdateList *list READ list WRITE setList)

public:
    enum Roles { LanguageNameRole = 0, IsSelectedRole = 1 };

    explicit LanguageUpdateModel(QObject *parent = nullptr);

    // Registers the type "LanguageUpdateModel" of "qov2.qmlcomponents" 1.0.
    static void registerQmlType();

    LanguageUpdateList *list() const { return m_list; }
    void setList(LanguageUpdateList *list);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    LanguageUpdateList *m_list = nullptr;
};
