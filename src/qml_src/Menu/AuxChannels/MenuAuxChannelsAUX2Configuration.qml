import QtQuick 2.15

AuxConfigurationPage {
    input: 2
}
