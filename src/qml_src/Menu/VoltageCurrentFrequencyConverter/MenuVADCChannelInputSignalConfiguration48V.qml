import QtQuick 2.15
import qov2.enums 1.0

// Signal ranges of a voltage input up to 48 V.
VADCSignalPage {
    options: [VADCEnums.SIGNAL_CONFIGURED_0_48V, VADCEnums.SIGNAL_CONFIGURED_MINUS48_48V]
}
