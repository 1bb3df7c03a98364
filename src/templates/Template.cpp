#include "templates/Template.h"

namespace managers {

Template::Template(QString filePath, QObject *parent)
    : StoredFile(filePath, parent)
{
}

void Template::setTemplateSelected(bool selected)
{
    m_selected = selected;
    emit templateSelectedChanged();
}

} // namespace managers
