import QtQuick 2.15
import qov2.enums 1.0

// Signal ranges of the universal input: all eight.
VADCSignalPage {
    options: [VADCEnums.SIGNAL_CONFIGURED_0_20mA, VADCEnums.SIGNAL_CONFIGURED_4_20mA,
              VADCEnums.SIGNAL_CONFIGURED_MINUS20_20mA, VADCEnums.SIGNAL_CONFIGURED_0_48V,
              VADCEnums.SIGNAL_CONFIGURED_MINUS48_48V, VADCEnums.SIGNAL_CONFIGURED_0_4A,
              VADCEnums.SIGNAL_CONFIGURED_MINUS4_4A, VADCEnums.SIGNAL_CONFIGURED_0_5kHz]
}
