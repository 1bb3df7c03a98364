/*
 * Tries the installed German locale first and, failing that, points LOCPATH at a folder compiled
 * on demand and tries once more. The destructor goes back to "C" and puts LOCPATH back as it was.
 * The compiled folder is shared by later objects and stays until the process ends.
 */
#include "GermanLocale.h"

#include <QProcess>
#include <QTemporaryDir>
#include <clocale>
#include <memory>

namespace {
bool switchToGerman()
{
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        return false;
    // Only useful if the locale really writes a decimal comma.
    return std::localeconv()->decimal_point[0] == ',';
}

// The folder holding a locale compiled for this process, empty when none could be made.
QString compiledLocales()
{
    static std::unique_ptr<QTemporaryDir> dir;
    static bool tried = false;
    if (!tried) {
        // Set before the attempt, so that a missing or failing localedef is not run again for each
        // later object.
        tried = true;
        auto made = std::make_unique<QTemporaryDir>();
        if (made->isValid()) {
            QProcess localedef;
            localedef.start(QStringLiteral("localedef"),
                            {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                             QStringLiteral("UTF-8"), made->path() + QStringLiteral("/de_DE.UTF-8")});
            if (localedef.waitForFinished(60000) && localedef.exitStatus() == QProcess::NormalExit
                && localedef.exitCode() == 0)
                dir = std::move(made);
        }
    }
    return dir ? dir->path() : QString();
}
} // namespace

GermanLocale::GermanLocale()
{
    m_active = switchToGerman();
    if (m_active)
        return;
    const QString folder = compiledLocales();
    if (folder.isEmpty())
        return;
    m_setLocPath = true;
    // qgetenv gives an empty value for an unset variable too, so this flag tells the destructor
    // whether to restore or to unset.
    m_hadLocPath = qEnvironmentVariableIsSet("LOCPATH");
    m_oldLocPath = qgetenv("LOCPATH");
    qputenv("LOCPATH", folder.toLocal8Bit());
    m_active = switchToGerman();
}

GermanLocale::~GermanLocale()
{
    std::setlocale(LC_ALL, "C");
    if (m_setLocPath) {
        if (m_hadLocPath)
            qputenv("LOCPATH", m_oldLocPath);
        else
            qunsetenv("LOCPATH");
    }
}
