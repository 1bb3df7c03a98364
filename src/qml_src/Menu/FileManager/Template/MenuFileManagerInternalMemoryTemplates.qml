import QtQuick 2.15

TemplateListPage {
    id: screen
    property alias deleteRenameSelected: screen.selecting
    files: typeof templateFileManager !== "undefined" ? templateFileManager : null
}
