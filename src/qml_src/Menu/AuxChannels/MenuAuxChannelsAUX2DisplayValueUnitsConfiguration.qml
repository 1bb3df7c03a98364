import QtQuick 2.15

AuxUnitsPage {
    input: 2
}
