#pragma once

#include <QAbstractListModel>
#include "storage/MediaDataFileManager.h"

#include <QPointer>

namespace managers {


// The list model of the "Screenshots" screens over one media file manager (QML type
// "MediaDataDataModel"). GUI thread only.
class MediaDataDataModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(managers::MediaDataFileManager *list READ list WRITE setList)

public:
    // Roles 0 to 4, as the screens name them.
    enum Roles {
        MediaDataNameRole = 0,
        MediaDataFileTypeQStringRole = 1,
        MediaDataDateRole = 2,
        MediaDataSizeRole = 3,
        MediaDataSelectedRole = 4,
    };

    explicit MediaDataDataModel(QObject *parent = nullptr);

    static void registerQmlType();

    MediaDataFileManager *list() const { return m_list; }
    void setList(MediaDataFileManager *list);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QPointer<MediaDataFileManager> m_list;
};

} // namespace managers
