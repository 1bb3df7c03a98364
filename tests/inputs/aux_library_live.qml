// Switches AUX1 on as the AUX screen's switch does, then, once its channel exists, mounts the
// stick and loads the library's first preset into it as the library screen does.
import QtQuick 2.15

QtObject {
    property int step: 0
    property Timer poll: Timer {
        interval: 100
        repeat: true
        running: true
        onTriggered: {
            if (step === 0) {
                analogAuxManager.AUX1Enable = true
                testHook.trace("aux1 on")
                step = 1
            } else if (step === 1 && testHook.calcInput("AUX-1").id) {
                testHook.setUsbConnected(true)
                testHook.trace("library " + analogAuxLibraryDataList.auxLibraryFlag)
                analogAuxLibraryDataList.setChannelAUX1SelectedAtIndex(0)
                analogAuxManager.handleLoadFromLibraryChannelOne()
                testHook.trace("preset " + analogAuxManager.AUX1Name + "|" + analogAuxManager.AUX1InputSignalText
                               + "|" + analogAuxManager.AUX1MesRange + "|" + analogAuxManager.AUX1UnitText)
                running = false
            }
        }
    }
}
