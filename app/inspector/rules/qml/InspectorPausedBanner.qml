import QtQuick
import Corvane.Kit
import Corvane.Inspector.Rules

// The banner over the Inspector window's other tabs while a breakpoint holds items.
EdgeBanner {
    id: root
    required property InspectorPausedBannerModel model

    objectName: "pausedBanner"
    visible: root.model.visible
    tone: Tone.AmberMark
    symbol: root.model.symbol
    text: root.model.text
    SquareButton {
        objectName: "pausedBannerShow"
        text: root.model.showTitle
        kind: SquareButtonStyle.Normal
        onClicked: root.model.show()
    }
}
