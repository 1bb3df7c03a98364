/*
 * Shows the opened template's channels to QML by asking the attached HandleOpenTemplate for the
 * count and for each record. Nothing is cached, and setList is the one place that resets the
 * model.
 */
#include "templates/TemplateChannelPreviewDataModel.h"

#include <QQmlEngine>

namespace managers {

TemplateChannelPreviewDataModel::TemplateChannelPreviewDataModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void TemplateChannelPreviewDataModel::registerQmlType()
{
    qmlRegisterType<TemplateChannelPreviewDataModel>("qov2.qmlcomponents", 1, 0,
                                                     "TemplateChannelPreviewDataModel");
}

void TemplateChannelPreviewDataModel::setList(HandleOpenTemplate *list)
{
    beginResetModel();
    if (m_list)
        m_list->disconnect(this);
    m_list = list;
    endResetModel();
}

int TemplateChannelPreviewDataModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_list)
        return 0;
    // Asked afresh each time, so the count can differ from the one a view last saw; data()
    // therefore tests the record it gets.
    return m_list->openedTemplateChannels().size();
}

QVariant TemplateChannelPreviewDataModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_list)
        return QVariant();
    // Null past the end of the handler's list, which may have been read anew meanwhile.
    const TemplateChannel *channel = m_list->getTemplateChannel(index.row());
    if (!channel)
        return QVariant();
    switch (role) {
    case TemplateDescriptorRole: return channel->descriptor();
    case TemplateChannelNameRole: return channel->description();
    // Given as stored, without conversion to the global unit, so it belongs with the stored unit
    // text of TemplateUnitRole.
    case TemplateMaxRangeRole: return channel->maxRange();
    case TemplateUnitRole: return channel->unitString();
    default: return QVariant();
    }
}

bool TemplateChannelPreviewDataModel::setData(const QModelIndex &, const QVariant &, int)
{
    return true;
}

Qt::ItemFlags TemplateChannelPreviewDataModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEditable : Qt::NoItemFlags;
}

QHash<int, QByteArray> TemplateChannelPreviewDataModel::roleNames() const
{
    // QML delegates bind to these exact spellings, "templateChannelNme" included; a change here
    // has to be made there too.
    return {
        {TemplateDescriptorRole, "templateDescriptor"},
        {TemplateChannelNameRole, "templateChannelNme"},
        {TemplateMaxRangeRole, "templateMaxRange"},
        {TemplateUnitRole, "templateUnitQString"},
    };
}

} // namespace managers
