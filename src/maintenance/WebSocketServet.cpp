#include "maintenance/WebSocketServet.h"

namespace managers {

WebSocketServet::WebSocketServet(QObject *parent)
    : QThread(parent)
{
}

} // namespace managers
