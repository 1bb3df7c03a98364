#include "maintenance/MiddlewareObjectDirectory.h"

namespace api {

MiddlewareObjectDirectory::MiddlewareObjectDirectory(QObject *parent)
    : QObject(parent)
{
}

} // namespace api
