import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// The amber strip shown while the filter is paused around an update: what is happening, "Restart
// Now" while a restart is pending, and "Unlock Now". `model` is the root model's link.
LockStrip {
    id: banner
    required property RootModelLink model

    color: state.color
    fill: state.fill
    symbol: state.symbol
    text: state.text

    LockBannerModel {
        id: state
        link: banner.model
        updateOnly: true
    }
    SquareButton {
        objectName: "restartNowButton"
        visible: state.offersRestart
        text: state.restartTitle
        kind: SquareButtonStyle.Normal
        onClicked: state.restartNow()
    }
    SquareButton {
        objectName: "unlockNowButton"
        text: state.unlockTitle
        kind: SquareButtonStyle.Normal
        onClicked: state.unlockNow()
    }
}
