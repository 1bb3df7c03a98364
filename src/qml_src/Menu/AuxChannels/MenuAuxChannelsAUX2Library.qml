import QtQuick 2.15

AuxLibraryPage {
    input: 2
}
