#include "maintenance/MaintenanceFolder.h"

#include "platform/DevicePath.h"

#include <climits>
#include <cstdlib>
#include <memory>

namespace maintenance {

namespace {
const char kFolder[] = "/opt/QOVII_Linux_App/maintenance";
const char kLogoName[] = "logo.png";

// The path with every link and "." resolved; empty when it cannot be resolved.
std::string resolved(const std::string &path)
{
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}
} // namespace

std::string maintenanceFolder()
{
    return platform::devicePath(kFolder);
}

std::string logoFilePath()
{
    return maintenancePath(kLogoName);
}

bool isAllowedFileName(const std::string &name)
{
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos)
        return false;
    if (name.find("bin") != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos)
            slash = name.size();
        if (name.compare(start, slash - start, "..") == 0)
            return false;
        start = slash + 1;
    }
    return true;
}

std::string maintenancePath(const std::string &name)
{
    std::string path = maintenanceFolder();
    if (path.empty() || path.back() != '/')
        path += '/';
    return path + name;
}

bool staysInMaintenanceFolder(const std::string &path)
{
    const std::string folder = resolved(maintenanceFolder());
    const std::string target = resolved(path);
    if (folder.empty() || target.empty())
        return false;
    return target.size() > folder.size() + 1 && target.compare(0, folder.size(), folder) == 0
           && target[folder.size()] == '/';
}

} // namespace maintenance
