import QtQuick 2.15

TemplateListPage {
    id: screen
    property alias deleteRenameSelectedUSB: screen.selecting
    files: typeof usbTemplateFileManager !== "undefined" ? usbTemplateFileManager : null
    usb: true
}
