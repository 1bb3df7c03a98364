import QtQuick 2.15
import "../FileManager.js" as Files

// Assigning the channels of a template from internal storage.
TemplateAssignChannelsPage {
    templateList: Files.internalTemplates
}
