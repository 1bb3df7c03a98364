import QtQuick 2.15
import "../FileManager.js" as Files

// Assigning the channels of a template from the stick.
TemplateAssignChannelsPage {
    templateList: Files.usbTemplates
}
