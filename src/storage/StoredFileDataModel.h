#pragma once

#include "storage/StoredFileManager.h"

#include <QAbstractListModel>
#include <QPointer>

namespace managers {

// The part the list models over a stored-file list share: following the list's model signals,
// rows from its count, the selection role 4 and the recount after every edit. The subclasses
// give the roles of their entries. GUI thread only.
class StoredFileDataModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // The role of the selection flag in every stored-file model.
    static constexpr int SelectedRole = 4;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

protected:
    explicit StoredFileDataModel(QObject *parent = nullptr);

    // Follows files from now on (none for null), as one model reset.
    void attach(StoredFileManager *files);
    StoredFileManager *attached() const { return m_files; }

    // The value of a role of the entry in row (a row within the list).
    virtual QVariant entryData(int row, int role) const = 0;
    virtual void setEntrySelected(int row, bool selected) = 0;
    virtual void recountSelection() = 0;

private:
    QPointer<StoredFileManager> m_files;
};

} // namespace managers
