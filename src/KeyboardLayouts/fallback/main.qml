import QtQuick 2.15

// English and every language without a keyboard of its own: the plain letters.
LetterKeyboard {}
