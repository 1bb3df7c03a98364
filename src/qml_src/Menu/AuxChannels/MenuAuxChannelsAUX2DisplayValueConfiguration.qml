import QtQuick 2.15

AuxDisplayValuePage {
    input: 2
}
