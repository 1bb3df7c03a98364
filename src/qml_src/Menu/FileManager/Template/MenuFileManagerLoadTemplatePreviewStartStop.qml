import QtQuick 2.15

TemplatePreviewPage {
    usb: false
    dataLogger: false
}
