// Sets up CALC-1 = INA-4 + INA-3 as the calculated-channel configuration does once both inputs
// are in the channel list.
import QtQuick 2.15
import qov2.enums 1.0

QtObject {
    property Timer poll: Timer {
        interval: 100
        repeat: true
        running: true
        onTriggered: {
            var a = testHook.calcInput("INA-4");
            var b = testHook.calcInput("INA-3");
            if (!a.id || !b.id)
                return;
            running = false;
            var record = testHook.calcChannelRecord({
                sensorType: 7,
                sensorHandle: 512,
                name: "CALC-1",
                formulaType: CalculationChannelEnums.Addition,
                formula: "CH1+CH2",
                formulaString: "Ch1 + Ch2",
                formulaDescription: "Addition",
                usedInputs: [true, true, false],
                inputs: [a, b],
                inputAssigned: [true, true],
                minRange: a.rangeMin + b.rangeMin,
                maxRange: a.rangeMax + b.rangeMax,
                minSamplingPeriod: Math.min(a.samplingPeriod, b.samplingPeriod),
                quantity: a.quantity,
                enable: true,
                IOEnable: true,
                multiplicityFactor: NaN
            });
            calculationChannels.addCalculationChannel(record, false);
            testHook.trace("created CALC-1 over " + a.name + " " + b.name);
        }
    }
}
