#include "app/NetworkBearers.h"

#include <QCoreApplication>
#include <QNetworkConfigurationManager>
#include <QStringList>

namespace managers {

void keepBearerPluginsUnloaded()
{
    // The bearer engines are loaded once, by the first configuration manager of the process,
    // from the plugin folders known at that moment: with none known, none is ever loaded.
    const QStringList paths = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    { QNetworkConfigurationManager first; }
    QT_WARNING_POP
    QCoreApplication::setLibraryPaths(paths);
}

} // namespace managers
