#pragma once

#include <QObject>

// Display filter choices shared with QML ("qov2.enums"); the values are stored in the settings.
namespace DisplayFilteringEnums {
Q_NAMESPACE

enum DisplayFilteringType {
    DISPLAY_FILETRING_LOW = 0,
    DISPLAY_FILETRING_MEDIUM = 1,
    DISPLAY_FILETRING_HIGH = 2,
    DISPLAY_FILETRING_OFF = 3
};
Q_ENUM_NS(DisplayFilteringType)

} // namespace DisplayFilteringEnums
