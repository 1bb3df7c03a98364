// Completes the heaviest sensor mix in the running program: both AUX inputs, and CALC-1 and
// CALC-2 once their inputs are in the channel list, then shows the chosen channel view (0 nine
// tiles, 1 four tiles, 2 curves; -1 leaves the view as it is). Loaded through QOVII_TEST_QML by
// whole_program_cpu.py, which sets the view.
import QtQuick 2.15
import qov2.enums 1.0

QtObject {
    property bool auxCreated: false
    property int calcCreated: 0
    property int view: -1

    function calc(handle, name, inputs) {
        var a = testHook.calcInput(inputs[0]);
        var b = testHook.calcInput(inputs[1]);
        if (!a.id || !b.id)
            return false;
        calculationChannels.addCalculationChannel(testHook.calcChannelRecord({
            sensorType: 7, sensorHandle: handle, name: name,
            formulaType: CalculationChannelEnums.Addition, formula: "CH1+CH2",
            formulaString: "Ch1 + Ch2", formulaDescription: "Addition",
            usedInputs: [true, true, false], inputs: [a, b], inputAssigned: [true, true],
            minRange: a.rangeMin + b.rangeMin, maxRange: a.rangeMax + b.rangeMax,
            minSamplingPeriod: Math.max(a.samplingPeriod, b.samplingPeriod),
            quantity: a.quantity, enable: true, IOEnable: true, multiplicityFactor: NaN
        }), false);
        return true;
    }

    property Timer poll: Timer {
        interval: 100
        repeat: true
        running: true
        onTriggered: {
            if (!auxCreated) {
                for (var port = 5; port >= 4; --port)
                    analogAuxManager.createAnalogSensor(testHook.auxChannelRecord({
                        port: port, name: "Tank level", inputSignalType: 2, unit: 2,
                        minRange: 0, maxRange: 16, IOEnable: true, enable: true, interval: 1000
                    }));
                auxCreated = true;
            }
            if (calcCreated == 0 && calc(512, "CALC-1", ["INA-4", "INA-3"]))
                calcCreated = 1;
            if (calcCreated == 1 && calc(513, "CALC-2", ["INA-2", "CAN-1"]))
                calcCreated = 2;
            if (calcCreated == 2) {
                running = false;
                if (view >= 0)
                    testHook.item("channelViewsPath").currentIndex = view;
                testHook.trace("heaviest mix complete");
            }
        }
    }
}
