/*
 * Presents a LanguageUpdateList to QML as rows without keeping a copy of the entries. The list
 * signals around each change, and the handlers set up in setList turn these signals into the begin
 * and end calls that Qt views need. Reads go to the list, and a write to the selected role goes
 * back to it as a selection. Without a list the model has no rows.
 */
#include "app/LanguageUpdateModel.h"

#include "app/LanguageUpdateList.h"

#include <QQmlEngine>

LanguageUpdateModel::LanguageUpdateModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void LanguageUpdateModel::registerQmlType()
{
    qmlRegisterType<LanguageUpdateModel>("qov2.qmlcomponents", 1, 0, "LanguageUpdateModel");
    // The screens hand the list itself to the model's property.
    qmlRegisterUncreatableType<LanguageUpdateList>("qov2.qmlcomponents", 1, 0, "LanguageUpdateList",
                                                   QStringLiteral("The language list is published by the application"));
}

void LanguageUpdateModel::setList(LanguageUpdateList *list)
{
    // The pointer is swapped inside a reset, so views drop their old indexes and read the rows
    // again. The old list is disconnected first, or its signals would still drive this model.
    beginResetModel();
    if (m_list)
        m_list->disconnect(this);
    m_list = list;
    if (m_list) {
        connect(m_list, &LanguageUpdateList::beginResetModel, this, [this] { beginResetModel(); });
        connect(m_list, &LanguageUpdateList::endResetModel, this, [this] { endResetModel(); });
        // The count is read before the append, so it is the index of the new row: with 3 entries,
        // row 3 is announced.
        connect(m_list, &LanguageUpdateList::preItemAppend, this, [this] {
            const int n = m_list->count();
            beginInsertRows(QModelIndex(), n, n);
        });
        connect(m_list, &LanguageUpdateList::postItemAppend, this, [this] { endInsertRows(); });
        connect(m_list, &LanguageUpdateList::preItemRemoved, this,
                [this](int i) { beginRemoveRows(QModelIndex(), i, i); });
        connect(m_list, &LanguageUpdateList::postItemRemoved, this, [this] { endRemoveRows(); });
        connect(m_list, &LanguageUpdateList::postDataChanged, this, [this](int) {
            const int n = m_list->count();
            // An empty list has no last row to name. The signal's argument is not used: 4 entries
            // report rows 0 to 3, and the empty role list stands for all roles.
            if (n > 0)
                emit dataChanged(index(0), index(n - 1), {});
        });
        // m_list is a plain pointer, so it is cleared here to keep rowCount and data from using a
        // destroyed list.
        connect(m_list, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_list = nullptr;
            endResetModel();
        });
    }
    endResetModel();
}

int LanguageUpdateModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_list)
        return 0;
    return m_list->count();
}

QVariant LanguageUpdateModel::data(const QModelIndex &index, int role) const
{
    if (!m_list || !index.isValid())
        return {};
    const QVector<LanguageItem> entries = m_list->items();
    if (index.row() < 0 || index.row() >= entries.size())
        return {};
    const LanguageItem &item = entries.at(index.row());
    switch (role) {
    case LanguageNameRole: return item.languageName;
    case IsSelectedRole: return item.isSelected;
    default: return {};
    }
}

bool LanguageUpdateModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Writing false to the selected role selects the row too.
    Q_UNUSED(value)
    if (!m_list)
        return false;
    if (role == IsSelectedRole)
        m_list->selectLanguage(index.row());
    emit dataChanged(index, index, {role});
    return true;
}

Qt::ItemFlags LanguageUpdateModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEditable : Qt::NoItemFlags;
}

QHash<int, QByteArray> LanguageUpdateModel::roleNames() const
{
    return {{LanguageNameRole, "languageName"}, {IsSelectedRole, "isSelected"}};
}
