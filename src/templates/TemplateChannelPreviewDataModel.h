#pragma once

#include "templates/HandleOpenTemplate.h"

#include <QAbstractListModel>
#include <QPointer>

namespace managers {

// The channels of the template opened last, for the preview screens (QML type
// "TemplateChannelPreviewDataModel"): identifier, name, upper range and unit as the template
// stores them. It reads the handler's list when asked and does not follow later openings: the
// preview screens are loaded right after a template was opened. Read-only. GUI thread only.
class TemplateChannelPreviewDataModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(managers::HandleOpenTemplate *list READ list WRITE setList)

public:
    enum Roles {
        TemplateDescriptorRole = 0,
        TemplateChannelNameRole = 1,
        TemplateMaxRangeRole = 2,
        TemplateUnitRole = 3,
    };

    explicit TemplateChannelPreviewDataModel(QObject *parent = nullptr);

    static void registerQmlType();

    HandleOpenTemplate *list() const { return m_list; }
    void setList(HandleOpenTemplate *list);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // Changes nothing: the preview only shows the template.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QPointer<HandleOpenTemplate> m_list;
};

} // namespace managers
