import QtQuick 2.15
import qov2.enums 1.0

// Signal ranges of a current input up to 4 A.
VADCSignalPage {
    options: [VADCEnums.SIGNAL_CONFIGURED_0_4A, VADCEnums.SIGNAL_CONFIGURED_MINUS4_4A]
}
