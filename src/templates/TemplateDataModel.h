#pragma once

#include "storage/StoredFileDataModel.h"
#include "templates/TemplateFileManager.h"

namespace managers {

// The list model of the template list screens over one template list (QML type
// "TemplateDataModel"). GUI thread only.
class TemplateDataModel : public StoredFileDataModel
{
    Q_OBJECT
    Q_PROPERTY(managers::TemplateFileManager *list READ list WRITE setList)

public:
    // Roles 0 to 4, as the screens name them.
    enum Roles {
        TemplateNameRole = 0,
        TemplateMethodTypeQStringRole = 1,
        TemplateDateRole = 2,
        TemplateSizeRole = 3,
        TemplateSelectedRole = SelectedRole,
    };

    explicit TemplateDataModel(QObject *parent = nullptr);

    static void registerQmlType();

    TemplateFileManager *list() const { return static_cast<TemplateFileManager *>(attached()); }
    void setList(TemplateFileManager *list) { attach(list); }

    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant entryData(int row, int role) const override;
    void setEntrySelected(int row, bool selected) override;
    void recountSelection() override { list()->setNumberOfTemplatesSelected(0); }
};

} // namespace managers
