.pragma library
// Shared by the shell screens: colours, the reading of context objects that may not exist yet
// (or not yet have every value), and the small tables of the shell.

var background = "#e9eaec"
var drawer = "#434d58"
var menuPanel = "#1f272e"
var accent = "#ffb81c"
var border = "#cfd4d9"
var titleBar = "#434d58"
var lockGrey = "#797e83"
var recording = "#f1697d"
var fontName = "Roboto Condensed"

var channelViews = "qrc:/qml_src/ChannelsView/SwipeViewChannelsView.qml"
var mainMenu = "qrc:/qml_src/Menu/MenuScreen.qml"
var fileManager = "qrc:/qml_src/Menu/FileManager/MenuFileManager.qml"
var deviceInformation = "qrc:/qml_src/Menu/DeviceInformation/MenuDeviceInformation.qml"
var firmwareUpdate = "qrc:/qml_src/FirmwareUpdate/FirmwareUpdateScreen.qml"
var shutDown = "qrc:/qml_src/StartUpAndShutDown/ShutDownScreen.qml"
var standardTemplate = "qrc:/qml_src/Template/LoadedStandardTemplateAtStartUp.qml"
var saveMeasurement = "qrc:/qml_src/Measurement/SaveMeasurement.qml"

// A value of a context object, or the fallback while the object or the value is missing.
function read(object, name, fallback) {
    if (object === null || object === undefined)
        return fallback
    var value = object[name]
    return value === undefined ? fallback : value
}

// Writes a value where the object has it.
function write(object, name, value) {
    if (object !== null && object !== undefined && object[name] !== undefined)
        object[name] = value
}

// Calls a method where the object has it.
function call(object, name) {
    if (object !== null && object !== undefined && typeof object[name] === "function")
        return object[name]()
    return undefined
}

// The keyboard locale for the name of the selected language.
function keyboardLocale(languageName) {
    switch (languageName) {
    case "Deutsch": return "de_DE"
    case "English": return "en_GB"
    case "Espanol": return "es_MX"
    case "Francais": return "fr_FR"
    case "Italiano": return "it_IT"
    case "Chinese": return "zh_CN"
    default: return "en_GB"
    }
}

// A number text written with "." as the screen shows it: with the decimal mark of the chosen
// language (languageUpdateList.decimalMark; "," when there is none yet, the source language's).
function number(text, mark) {
    return String(text).split(".").join(markOf(mark))
}

// A number text that the program keeps with a decimal comma (the data logger's trigger level and
// storage interval) as the screen shows it.
function commaNumber(text, mark) {
    return String(text).split(",").join(markOf(mark))
}

function markOf(mark) {
    return mark === undefined || mark === null || mark === "" ? "," : String(mark)
}

// What a typed number may look like with the language's decimal mark (sign, digits, at most one
// mark, an exponent unless exponent is false). The other mark is no decimal mark here: it groups
// thousands in that language, and "1.000" typed in German or "1,000" in English is no number of
// one.
function numberPattern(mark, exponent) {
    var m = markOf(mark).replace(/[.*+?^${}()|[\]\\]/g, "\\$&")
    return new RegExp("^[-+]?(\\d+" + m + "?\\d*|" + m + "\\d+)" + (exponent === false ? "" : "([eE][-+]?\\d+)?") + "$")
}

// A typed number as the stored form writes it (with "."), or "" when the text is no number
// with the language's decimal mark (with an exponent unless exponent is false).
function typedNumber(text, mark, exponent) {
    var t = String(text).trim()
    if (!numberPattern(mark, exponent).test(t))
        return ""
    return t.split(markOf(mark)).join(".")
}

// Black or white, whichever stands out more on the colour (contrast of the relative luminances;
// either is at least 4.5:1 against one of them).
function textOn(colour) {
    var c = Qt.lighter(colour, 1.0)
    function linear(v) { return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4) }
    var luminance = 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b)
    return (luminance + 0.05) / 0.05 >= 1.05 / (luminance + 0.05) ? "black" : "white"
}

// Background of the pop-up bar by message type.
function popUpColour(type) {
    switch (type) {
    case "Information": return "#2dc674"
    case "InProgress": return "#cfd4d9"
    case "Warning": return "#ffb81c"
    case "Error": return "#d12b43"
    default: return "transparent"
    }
}

var brightnessTexts = ["0%", "25%", "50%", "75%", "100%"]

function brightnessText(option) {
    return option >= 0 && option < brightnessTexts.length ? brightnessTexts[option] : "-"
}

// Colours of the display test patterns; 5 and 6 are pictures, anything else is black.
function displayTestColour(pattern) {
    switch (pattern) {
    case 1: return "white"
    case 2: return "red"
    case 3: return "#00ff00"
    case 4: return "blue"
    default: return "black"
    }
}


// Whether a screen exists in the resources (pages of the menu may not be built yet).
function available(url) {
    var component = Qt.createComponent(url)
    var ok = component.status !== 3 // Component.Error
    component.destroy()
    return ok
}

// Shows a screen in the content loader; a screen that does not exist leaves the current one. A
// loader with a function screenFor(url) may show another screen in its place, or none ("": the
// current one stays).
function navigate(loader, url) {
    if (loader && typeof loader.screenFor === "function")
        url = loader.screenFor(url)
    if (!url || !available(url))
        return false
    loader.source = url
    return true
}

// Gives a text field the focus for a new entry, its text selected so that typing replaces it.
// The focus is taken anew: a field still focused from an earlier entry would not bring the
// on-screen keyboard up.
function beginTyping(field) {
    field.focus = false
    field.forceActiveFocus()
    field.selectAll()
}

// Ends an entry: the field, hidden or not, gives up the focus (keys no longer reach it, and the
// next entry takes the focus anew) and the on-screen keyboard goes down.
function endTyping(field) {
    field.focus = false
    Qt.inputMethod.hide()
}

// What a measurement name (and the data logger's file name, which becomes one) may hold: none of
// / \ > < | : & " * ? and no control character; the measurement control refuses the same.
var measurementNamePattern = /^[^\/\\><|:&"*?\x00-\x1f\x7f]*$/

// Why a measurement name cannot be taken ("" when it can): "empty", or "dots" for a name made only
// of dots and blanks, which names no file of its own.
function nameRefusal(name) {
    if (name === "")
        return "empty"
    if (/^[. ]*$/.test(name))
        return "dots"
    return ""
}
