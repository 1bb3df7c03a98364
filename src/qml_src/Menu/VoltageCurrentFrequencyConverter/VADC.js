.pragma library
.import "../../Components/Shell.js" as Shell
// The converter screens' own texts and tables.

var folder = "qrc:/qml_src/Menu/VoltageCurrentFrequencyConverter/"
var channels = folder + "MenuVADCChannels.qml"
var configuration = folder + "MenuVADCChannelConfiguration.qml"
var range = folder + "MenuVADCChannelMeasurementRangeConfiguration.qml"
var units = folder + "MenuVADCChannelMeasurementRangeUnitsConfiguration.qml"

// Signal range codes 0 to 7 as the list shows them; anything else is "-".
var signalTexts = ["0 ... 20 mA", "4 ... 20 mA", "-20 ... 20 mA", "0 ... 48 V", "-48 ... 48 V",
                   "0 ... 4 A", "-4 ... 4 A", "0 ... 5 kHz"]

function signalText(code) {
    return code >= 0 && code < signalTexts.length ? signalTexts[code] : "-"
}

// The signal screen for each input kind (0 5 kHz, 1 48 V, 2 4 A, 3 20 mA, 4 universal); none for
// any other kind.
var signalPages = ["MenuVADCChannelInputSignalConfiguration5kHz.qml",
                   "MenuVADCChannelInputSignalConfiguration48V.qml",
                   "MenuVADCChannelInputSignalConfiguration4A.qml",
                   "MenuVADCChannelInputSignalConfiguration20mA.qml",
                   "MenuVADCChannelInputSignalConfiguration.qml"]

function signalPage(inputKind) {
    return inputKind >= 0 && inputKind < signalPages.length ? folder + signalPages[inputKind] : ""
}

// A range end as the screens show it: up to six significant digits, with the decimal mark of
// the chosen language.
function number(value, mark) {
    var v = Number(value)
    return isFinite(v) ? Shell.number(String(Number(v.toPrecision(6))), mark) : "-"
}

function rangeText(min, max, unit, mark) {
    return number(min, mark) + " ... " + number(max, mark) + (unit !== "" ? " " + unit : "")
}

// A number typed with the language's decimal mark; NaN when the text is no number.
function parseNumber(text, mark) {
    var t = Shell.typedNumber(text, mark)
    return t === "" ? NaN : Number(t)
}
