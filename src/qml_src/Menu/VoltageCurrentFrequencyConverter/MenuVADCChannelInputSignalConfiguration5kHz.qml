import QtQuick 2.15
import qov2.enums 1.0

// Signal ranges of a frequency input up to 5 kHz.
VADCSignalPage {
    options: [VADCEnums.SIGNAL_CONFIGURED_0_5kHz]
}
