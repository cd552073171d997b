import QtQuick
import Corvane.Kit
import Corvane.Inspector

// The session detail: the secrets banner when the shown session holds secrets, then the raw
// capture detail, the sealed explanation or the request and response panes; "Select a request"
// when nothing is selected.
Rectangle {
    id: view
    required property var model

    implicitWidth: 720
    implicitHeight: 480
    color: Colors.brandSurface

    Column {
        id: emptyState
        objectName: "detailEmpty"
        visible: view.model.showsEmpty
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 360)
        spacing: 8
        SymbolImage {
            anchors.horizontalCenter: parent.horizontalCenter
            name: view.model.emptySymbol
            color: Colors.secondaryText
            size: 36
        }
        Text {
            objectName: "detailEmptyTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: view.model.emptyTitle
            font.pixelSize: Fonts.headline
            font.weight: Font.DemiBold
            color: Colors.text
        }
        Text {
            objectName: "detailEmptyDescription"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: view.model.emptyDescription
            font.pixelSize: Fonts.body
            color: Colors.secondaryText
        }
    }

    SecretBanner {
        id: banner
        objectName: "detailSecretBanner"
        visible: !view.model.showsEmpty && view.model.banner.visible
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: visible ? implicitHeight : 0
        model: view.model.banner
    }

    Item {
        id: body
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: banner.bottom
        anchors.bottom: parent.bottom
        visible: !view.model.showsEmpty

        Loader {
            objectName: "detailRaw"
            anchors.fill: parent
            anchors.margins: 16
            active: view.model.showsRaw
            sourceComponent: RawCaptureDetailView { model: view.model.raw }
        }
        Loader {
            objectName: "detailSealed"
            anchors.fill: parent
            active: view.model.showsSealed
            sourceComponent: SealedDetail { model: view.model.sealed }
        }
        // The request and response panes take this place.
        Item {
            objectName: "sessionPanesSlot"
            anchors.fill: parent
            visible: view.model.showsPanes
            Text {
                objectName: "sessionPanesText"
                x: 16
                y: 16
                width: parent.width - 32
                height: parent.height - 32
                clip: true
                text: view.model.panesText
                textFormat: Text.PlainText
                wrapMode: Text.WrapAnywhere
                font.pixelSize: Fonts.body
                font.family: "monospace"
                color: Colors.text
            }
        }
    }
}
