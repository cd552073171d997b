import QtQuick
import Corvane.Kit

// A one-point divider across the width it is given.
Rectangle {
    implicitWidth: 100
    implicitHeight: 1
    height: 1
    color: Colors.quaternaryText
}
