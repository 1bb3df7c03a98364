#pragma once

#include "app/MessageType.h"
#include "app/ModuleListCode.h"

#include <QString>

// One message waiting in the pop-up queue.
struct PopUpMessageEntry
{
    QString message;
    managers::MessageType type = managers::NoMessage;
    managers::ModuleListCode module = managers::ModuleNone;
    int errorCode = 0;
    bool confirmation = false;
    // A question: confirmed by its confirm key, declined by its cancel key.
    bool question = false;
};
