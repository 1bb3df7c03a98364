import QtQuick 2.15

TemplatePreviewPage {
    usb: true
    dataLogger: true
}
