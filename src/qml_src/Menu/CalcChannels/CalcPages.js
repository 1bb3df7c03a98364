.pragma library
// Where the calculated-channel screens lead, by CALC (0, 1) and input slot (0 to 2).

var folder = "qrc:/qml_src/Menu/CalcChannels/"
var overview = folder + "MenuCALCChannels.qml"

function configuration(calc) {
    return folder + "MenuCALCChannelsCALC" + (calc + 1) + "Configuration.qml"
}

function formulaSelection(calc) {
    return folder + "MenuCALCChannelsCALC" + (calc + 1) + "SelectFormula.qml"
}

function inputSelection(calc, slot) {
    return folder + "MenuCALCChannelsCALC" + (calc + 1) + "SelectChannel" + (slot + 1) + ".qml"
}

// A property of one CALC: calculationChannel1Name, calculationChannel2Enable ...
function key(calc, name) {
    return "calculationChannel" + (calc + 1) + name
}
