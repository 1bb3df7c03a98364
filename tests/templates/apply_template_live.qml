// Sets up AUX-1 and the looks of INA-4, saves the setup as the template "Wieder", changes the
// setup (INA-4 moved and renamed, INA-3 moved and recoloured, AUX-1 renamed and switched off),
// opens the template as its list does, compares it and shows the assignment screen; after F4
// reports the channel list again. Each step is traced.
import QtQuick 2.15

QtObject {
    id: driver
    property int step: 0
    readonly property string assignScreen: "qrc:/qml_src/Menu/FileManager/Template/MenuFIleManagerLoadTemplateAssignChannels.qml"

    function has(name) { return testHook.calcInput(name).id !== undefined }
    function channels() { return testHook.channelList().join(";") }

    property var steps: [
        function() {
            if (!testHook.item("swipeViewChannelsView") || !has("INA-3") || !has("INA-4"))
                return false
            analogAuxManager.AUX1Name = "Tank"
            analogAuxManager.AUX1Enable = true
            return true
        },
        function() {
            if (!has("AUX-1"))
                return false
            analogAuxManager.AUX1InputSignal = 1
            testHook.editChannel("INA-4", {description: "Vorlauf", colour: "#aa00aa"})
            testHook.trace("before " + channels())
            handleSaveTemplate.saveTemplateName = "Wieder"
            testHook.trace("saved " + handleSaveTemplate.handleSaveTemplate())
            testHook.editChannel("INA-4", {description: "Anders", colour: "#000000", position: 99})
            testHook.editChannel("INA-3", {position: 0, colour: "#ffffff"})
            analogAuxManager.AUX1Name = "Weg"
            analogAuxManager.AUX1InputSignal = 0
            analogAuxManager.AUX1Enable = false
            return true
        },
        function() {
            if (has("AUX-1"))
                return false
            testHook.trace("changed " + channels())
            testHook.trace("opened " + testHook.openTemplate("/mnt/mntuser/data/Templates/Wieder.dwct"))
            templateChannelManager.handleCompareTemplateChannels()
            testHook.item("loaderQOV").source = driver.assignScreen
            return true
        },
        function() {
            var page = testHook.item("templateAssignChannelsPage")
            if (!page)
                return false
            testHook.trace("grab program-template-assign " + testHook.grab("/run/screens/program-template-assign.png"))
            testHook.trace("ready for F4")
            return true
        },
        function() {
            if (testHook.item("templateAssignChannelsPage") || !has("AUX-1"))
                return false
            testHook.trace("after " + channels())
            testHook.trace("aux " + analogAuxManager.AUX1Name + " " + analogAuxManager.AUX1InputSignal)
            return true
        }
    ]

    property Timer poll: Timer {
        interval: 100
        repeat: true
        running: true
        onTriggered: {
            if (driver.step < driver.steps.length && driver.steps[driver.step]())
                driver.step++
        }
    }
}
