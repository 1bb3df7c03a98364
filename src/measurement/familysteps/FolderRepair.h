#pragma once

// The folder's repair at start and mount: cut saves, loose pieces, the order of the repairs.
// Internal to the storage steps; callers use measurement/MeasurementSaveRecovery.h.

#include "measurement/familysteps/RenameDelete.h"

namespace MeasurementSaveRecovery {

} // namespace MeasurementSaveRecovery
