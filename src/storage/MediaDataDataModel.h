#pragma once

#include "storage/MediaDataFileManager.h"
#include "storage/StoredFileDataModel.h"

namespace managers {

// The list model of the "Screenshots" screens over one media file manager (QML type
// "MediaDataDataModel"). GUI thread only.
class MediaDataDataModel : public StoredFileDataModel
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
        MediaDataSelectedRole = SelectedRole,
    };

    explicit MediaDataDataModel(QObject *parent = nullptr);

    static void registerQmlType();

    MediaDataFileManager *list() const { return static_cast<MediaDataFileManager *>(attached()); }
    void setList(MediaDataFileManager *list) { attach(list); }

    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant entryData(int row, int role) const override;
    void setEntrySelected(int row, bool selected) override;
    void recountSelection() override { list()->setNumberOfMediaDataSelected(0); }
};

} // namespace managers
