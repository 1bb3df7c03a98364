import QtQuick 2.15
import qov2.enums 1.0

// Signal ranges of a current input up to 20 mA.
VADCSignalPage {
    options: [VADCEnums.SIGNAL_CONFIGURED_0_20mA, VADCEnums.SIGNAL_CONFIGURED_4_20mA, VADCEnums.SIGNAL_CONFIGURED_MINUS20_20mA]
}
