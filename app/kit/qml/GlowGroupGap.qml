import QtQuick
import Corvane.Kit

// The separator between groups of a toolbar row: a 22-point hairline with 6 points either side.
Item {
    implicitWidth: 13
    implicitHeight: 22
    width: 13
    height: 22

    Rectangle {
        objectName: "glowGroupGapLine"
        x: 6
        width: 1
        height: 22
        color: Colors.brandHairline
    }
}
