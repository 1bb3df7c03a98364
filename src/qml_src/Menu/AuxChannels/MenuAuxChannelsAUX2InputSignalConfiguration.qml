import QtQuick 2.15

AuxInputSignalPage {
    input: 2
}
