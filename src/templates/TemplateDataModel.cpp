/*
 * Supplies the template-specific part of StoredFileDataModel: it turns a row and role into a
 * Template's property and writes the selection mark back. Both go through the attached
 * TemplateFileManager, which must be set before either is called, since list() is used without a
 * null test.
 */
#include "templates/TemplateDataModel.h"

#include <QQmlEngine>

namespace managers {

TemplateDataModel::TemplateDataModel(QObject *parent)
    : StoredFileDataModel(parent)
{
}

void TemplateDataModel::registerQmlType()
{
    qmlRegisterType<TemplateDataModel>("qov2.qmlcomponents", 1, 0, "TemplateDataModel");
}

QVariant TemplateDataModel::entryData(int row, int role) const
{
    const Template *entry = list()->getTemplate(row);
    if (!entry)
        return QVariant();
    switch (role) {
    case TemplateNameRole: return entry->getTemplateName();
    case TemplateMethodTypeQStringRole: return entry->getTemplateMethodTypeQString();
    case TemplateDateRole: return entry->getTemplateDate();
    case TemplateSizeRole: return entry->getTemplateSize();
    case TemplateSelectedRole: return entry->getTemplateSelected();
    default: return QVariant();
    }
}

void TemplateDataModel::setEntrySelected(int row, bool selected)
{
    // A row without an entry is ignored. The mark lives in the Template itself, so the manager's
    // isEntrySelected reads the same value.
    if (Template *entry = list()->getTemplate(row))
        entry->setTemplateSelected(selected);
}

QHash<int, QByteArray> TemplateDataModel::roleNames() const
{
    return {
        {TemplateNameRole, "templateName"},
        {TemplateMethodTypeQStringRole, "templateMethodTypeQString"},
        {TemplateDateRole, "templateDate"},
        {TemplateSizeRole, "templateSize"},
        {TemplateSelectedRole, "templateSelected"},
    };
}

} // namespace managers
