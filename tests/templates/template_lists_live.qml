// Drives the template list of internal storage in the running program: reports the listing made
// at start-up, opens the storage screen and the template list by touch, waits for the PC's
// deletion to reach the list, then opens the data-logger template's preview. Each step is traced.
import QtQuick 2.15

QtObject {
    id: driver
    property int step: 0

    function find(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        var children = item.children || []
        for (var i = 0; i < children.length; ++i) {
            var found = find(children[i], name)
            if (found)
                return found
        }
        return null
    }
    function names() {
        var list = []
        for (var i = 0; i < templateFileManager.numberOfTemplates; ++i)
            list.push(templateFileManager.getTemplate(i).getTemplateName())
        return list.join(",")
    }
    function rows() {
        var list = []
        for (var i = 0; ; ++i) {
            var row = testHook.item("templateRow" + i)
            if (!row)
                return list.join(",")
            list.push(find(row, "nameText").text + "/" + find(row, "methodText").text)
        }
    }
    function show(source) {
        testHook.item("loaderQOV").source = source
    }

    property var steps: [
        function() {
            if (typeof templateFileManager === "undefined" || !testHook.item("loaderQOV")
                    || templateFileManager.numberOfTemplates === 0)
                return false
            testHook.trace("listed " + names())
            show("qrc:/qml_src/Menu/FileManager/MenuFileManagerInternalMemoryAndUSB.qml")
            return true
        },
        function() {
            var entry = testHook.item("entryTemplates")
            if (!entry)
                return false
            testHook.trace("count " + entry.value)
            testHook.trace("grab count " + testHook.grab("/run/screens/program-template-count.png"))
            return testHook.tap(entry)
        },
        function() {
            var list = testHook.item("templateList")
            if (!list || list.count === 0)
                return false
            testHook.trace("rows " + rows())
            testHook.trace("grab list " + testHook.grab("/run/screens/program-template-list.png"))
            testHook.trace("ready for PC")
            return true
        },
        function() {
            // The PC deletes one listed template and asks for one that is not listed.
            var list = testHook.item("templateList")
            if (!list || templateFileManager.numberOfTemplates !== 2 || list.count !== 2)
                return false
            testHook.trace("after delete " + rows())
            return testHook.tap(testHook.item("templateRow0"))
        },
        function() {
            if (!testHook.item("templatePreviewPage"))
                return false
            testHook.trace("preview ring=" + find(testHook.item("ringBuffer"), "value").text
                           + " trigger=" + find(testHook.item("triggerLevel"), "value").text)
            testHook.trace("grab preview " + testHook.grab("/run/screens/program-template-preview.png"))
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
