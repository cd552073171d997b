import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// The strip shown while the network is restricted: network lock in red, travel mode in amber,
// each with "Turn Off"; while the update lock holds, the update banner instead. `model` is the
// root model's link; nothing shows while nothing restricts the network.
Item {
    id: banner
    required property RootModelLink model

    visible: state.shown
    implicitWidth: state.updating ? update.implicitWidth : strip.implicitWidth
    implicitHeight: !state.shown ? 0 : state.updating ? update.implicitHeight : strip.implicitHeight

    LockBannerModel {
        id: state
        link: banner.model
    }
    UpdateLockBanner {
        id: update
        objectName: "updateLockBanner"
        anchors.fill: parent
        visible: state.updating
        model: banner.model
    }
    LockStrip {
        id: strip
        objectName: "networkLockStrip"
        anchors.fill: parent
        visible: !state.updating
        color: state.color
        fill: state.fill
        symbol: state.symbol
        text: state.text
        SquareButton {
            objectName: "turnOffButton"
            text: state.turnOffTitle
            kind: SquareButtonStyle.Normal
            onClicked: state.turnOff()
        }
    }
}
