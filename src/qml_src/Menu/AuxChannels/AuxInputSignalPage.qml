import QtQuick 2.15
import qov2.enums 1.0
import "../../Components"
import "../../Components/Shell.js" as Shell

// The electrical signal of one AUX input; the current one is highlighted, a tap chooses another.
AuxPage {
    id: page
    objectName: "auxInputSignalPage"
    title: prefix + " " + qsTr("Eingangssignal") + languageUpdateList.emptyString
    backTarget: screen("Configuration")

    rows: [
        Repeater {
            model: [
                [AnalogAuxEnums.SIGNAL_INPUT_TYPE_0_20mA, "0 ... 20 mA"],
                [AnalogAuxEnums.SIGNAL_INPUT_TYPE_4_20mA, "4 ... 20 mA"],
                [AnalogAuxEnums.SIGNAL_INPUT_TYPE_0_10V, "0 ... 10 V"]
            ]
            MenuListRow {
                objectName: "signalRow" + modelData[0]
                title: modelData[1]
                leads: true
                highlighted: page.value("InputSignal") === modelData[0]
                onClicked: page.setValue("InputSignal", modelData[0])
            }
        }
    ]
}
