import QtQuick 2.15
import "../../../Components"
import "../../../Components/Shell.js" as Shell
import ".."
import "TimeDate.js" as TimeDate

// Time, 24-hour clock, date, date format and the time from the PC. Time and date are typed in
// an edit row; only a complete, valid text is handed on to set the clock.
SettingsPage {
    id: page
    objectName: "timeDatePage"
    title: qsTr("Zeit/Datum") + languageUpdateList.emptyString
    readonly property var clock: typeof timeDateHandling !== "undefined" ? timeDateHandling : null
    readonly property int dateFormat: Shell.read(clock, "dateFormat", 0)
    // The time as the status bar shows it, "hh:mm" or "hh:mm am".
    property string clockText: "" + Shell.read(clock, "time", "")

    readonly property bool twelveHours: Shell.read(clock, "timeFormat", false) !== true

    // The time is edited in the form the row shows it: "hh:mm", or "hh:mm am" on the 12-hour
    // clock (letters typed in either case).
    function editTime() {
        editor.inputMask = twelveHours ? "99:99 <AA" : "99:99"
        editor.check = twelveHours ? "time12" : "time"
        edit("time", function() { return qsTr("Zeit") + languageUpdateList.emptyString },
             twelveHours ? TimeDate.to12Hours(clockText) : TimeDate.to24Hours(clockText),
             function(text) { Shell.write(page.clock, "manuallySetTime", text) })
    }
    function editDate() {
        editor.inputMask = "00.00.0000"
        editor.check = "date"
        editor.dateFormat = dateFormat
        edit("date", function() { return qsTr("Datum") + languageUpdateList.emptyString }, "" + Shell.read(clock, "date", ""),
             function(text) { Shell.write(page.clock, "manuallySetDate", text) })
    }

    rows: [
        MenuListRow {
            objectName: "timeRow"
            title: qsTr("Zeit") + languageUpdateList.emptyString
            value: page.clockText
            onClicked: page.editTime()
        },
        MenuListRow {
            objectName: "timeFormatRow"
            title: qsTr("Zeitformat 24 h") + languageUpdateList.emptyString
            leads: false
            SlideSwitch {
                objectName: "timeFormatSwitch"
                anchors.right: parent.right
                anchors.rightMargin: 30
                anchors.verticalCenter: parent.verticalCenter
                checked: Shell.read(page.clock, "timeFormat", false) === true
                onToggled: Shell.write(page.clock, "timeFormat", value)
            }
        },
        MenuListRow {
            objectName: "dateRow"
            title: qsTr("Datum") + languageUpdateList.emptyString
            value: "" + Shell.read(page.clock, "date", "")
            onClicked: page.editDate()
        },
        MenuListRow {
            objectName: "dateFormatRow"
            title: qsTr("Datumsformat") + languageUpdateList.emptyString
            subtitle: page.dateFormat === 0 ? "DD.MM.YY" : page.dateFormat === 1 ? "MM.DD.YY" : "-"
            onClicked: page.open("qrc:/qml_src/Menu/DeviceSettings/TimeDate/MenuDeviceSettingsTimeDateSelectDateFormat.qml")
        },
        MenuListRow {
            objectName: "autoSyncRow"
            title: qsTr("Zeit Auto-Sync") + languageUpdateList.emptyString
            leads: false
            SlideSwitch {
                objectName: "autoSyncSwitch"
                anchors.right: parent.right
                anchors.rightMargin: 30
                anchors.verticalCenter: parent.verticalCenter
                checked: Shell.read(page.clock, "autoSyncPC", false) === true
                onToggled: Shell.write(page.clock, "autoSyncPC", value)
            }
        }
    ]
}
