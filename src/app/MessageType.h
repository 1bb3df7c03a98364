#pragma once

#include <QMetaType>

namespace managers {

// Kind of a pop-up message; a higher value is more urgent.
enum MessageType : int {
    NoMessage = 0,
    RemoveInProgress = 1, // removes an in-progress message; never shown
    InProgress = 2,
    Information = 3,
    Warning = 4,
    Error = 5,
};

} // namespace managers

Q_DECLARE_METATYPE(managers::MessageType)
