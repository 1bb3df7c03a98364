#pragma once

namespace managers {

// Qt's bearer plugins (ConnMan, NetworkManager) ask the system bus about the network as soon as
// a network access manager is made, and a bus service that never answers then holds the GUI
// thread (the QML engine makes one for the first remote URL). The program needs no bearer
// management: after this call none of them is ever loaded. Call on the GUI thread before
// anything makes a network access manager.
void keepBearerPluginsUnloaded();

} // namespace managers
