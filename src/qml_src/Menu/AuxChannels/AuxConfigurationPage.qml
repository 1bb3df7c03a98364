import QtQuick 2.15
import "../../Components"
import "../../Components/Shell.js" as Shell

// The configuration of one AUX input: its name (edited here), signal, display range, unit and
// the preset library; the save key stores the input's settings as a preset on the stick.
AuxPage {
    id: page
    objectName: "auxConfigurationPage"
    title: prefix + " " + qsTr("Konfiguration") + languageUpdateList.emptyString
    backTarget: "qrc:/qml_src/Menu/AuxChannels/MenuAuxChannels.qml"
    confirmLabel: editing ? "" : qsTr("Speichern") + languageUpdateList.emptyString
    confirmAction: function() { page.callAux(page.input === 1 ? "handleSaveAuxChannelOneToLibrary" : "handleSaveAuxChannelTwoToLibrary") }
    readonly property bool libraryAvailable: Shell.read(library, "auxLibraryFlag", false) === true

    rows: [
        MenuListRow {
            objectName: "nameRow"
            title: qsTr("Name") + languageUpdateList.emptyString
            value: page.value("Name")
            onClicked: page.edit(function() { return qsTr("Name") + languageUpdateList.emptyString }, page.value("Name"), 16, false,
                                 function(text) { page.setValue("Name", text) })
        },
        MenuListRow {
            objectName: "inputSignalRow"
            title: qsTr("Eingangssignal") + languageUpdateList.emptyString
            value: page.value("InputSignalText")
            onClicked: page.open(page.screen("InputSignalConfiguration"))
        },
        MenuListRow {
            objectName: "displayValueRow"
            title: qsTr("Anzeigewert") + languageUpdateList.emptyString
            value: page.value("MesRange")
            onClicked: page.open(page.screen("DisplayValueConfiguration"))
        },
        MenuListRow {
            objectName: "unitRow"
            title: qsTr("Einheit") + languageUpdateList.emptyString
            value: page.value("UnitText")
            onClicked: page.open(page.screen("DisplayValueUnitsConfiguration"))
        },
        MenuListRow {
            objectName: "libraryRow"
            title: qsTr("AUX-Bibliothek") + languageUpdateList.emptyString
            subtitle: page.libraryAvailable ? "" : qsTr("Kein USB-Stick") + languageUpdateList.emptyString
            enabled: page.libraryAvailable
            onClicked: page.open(page.screen("Library"))
        }
    ]
}
