import QtQuick
import Corvane.Kit
import QtQuick.Controls
import Corvane.Inspector.Data
import Corvane.Inspector.Panes

// The session detail: the secrets banner when the shown session holds secrets, then the raw
// capture detail, the sealed explanation or the request and response panes; "Select a request"
// when nothing is selected.
ToneFill {
    id: view
    required property var model

    implicitWidth: 720
    implicitHeight: 480
    tone: Tone.Surface

    Column {
        id: emptyState
        objectName: "detailEmpty"
        visible: view.model.showsEmpty
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 360)
        spacing: 8
        ToneSymbol {
            anchors.horizontalCenter: parent.horizontalCenter
            name: view.model.emptySymbol
            tone: Tone.Secondary
            size: 36
        }
        ToneText {
            objectName: "detailEmptyTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: view.model.emptyTitle
            font.pixelSize: Fonts.headline
            font.weight: Font.DemiBold
            tone: Tone.Primary
        }
        ToneText {
            objectName: "detailEmptyDescription"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: view.model.emptyDescription
            font.pixelSize: Fonts.body
            tone: Tone.Secondary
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
            active: view.model.showsRaw
            sourceComponent: RawCaptureDetailView { model: view.model.raw }
        }
        Loader {
            objectName: "detailSealed"
            anchors.fill: parent
            active: view.model.showsSealed
            sourceComponent: SealedDetail { model: view.model.sealed }
        }
        Loader {
            objectName: "detailPanes"
            anchors.fill: parent
            active: view.model.showsPanes
            sourceComponent: SplitView {
                orientation: Qt.Horizontal
                handle: ToneFill {
                    implicitWidth: 1
                    tone: Tone.Hairline
                }
                RequestPane {
                    objectName: "detailRequestPane"
                    SplitView.minimumWidth: 280
                    SplitView.preferredWidth: (view.width - 1) / 2
                    model: view.model.requestPane
                }
                ResponsePane {
                    objectName: "detailResponsePane"
                    SplitView.minimumWidth: 280
                    SplitView.fillWidth: true
                    model: view.model.responsePane
                }
            }
        }
    }
}
