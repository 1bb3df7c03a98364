import QtQuick 2.15
import "../fallback"

// German: the umlauts at the row ends, ß on a long press of s.
LetterKeyboard {
    firstRowEnd: ["ü"]
    secondRowEnd: ["ö", "ä"]
    alternatives: ({"s": "sß"})
}
