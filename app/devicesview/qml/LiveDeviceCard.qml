import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit

// The live card of one capture device: its state, the programs using it now (one row each), the
// camera's hint while attribution is unavailable, and the force quit's confirmation and failure.
HairlineBox {
    id: cardRoot
    required property var model
    objectName: "liveDeviceCard-" + model.title
    padding: 16
    fill: true
    raised: false
    implicitHeight: body.implicitHeight + 32

    ColumnLayout {
        id: body
        spacing: 12

        RowLayout {
            objectName: "cardHeader"
            Layout.fillWidth: true
            spacing: 10
            Accessible.role: Accessible.StaticText
            Accessible.name: cardRoot.model.title + ", " + cardRoot.model.status
            Item {
                implicitWidth: 28
                implicitHeight: 24
                ToneSymbol {
                    anchors.centerIn: parent
                    name: cardRoot.model.symbol
                    size: 22
                    tone: cardRoot.model.symbolTone
                }
            }
            ColumnLayout {
                spacing: 1
                ToneText {
                    text: cardRoot.model.title
                    textFormat: Text.PlainText
                    tone: Tone.Primary
                    font.pixelSize: Fonts.title3
                    font.weight: Font.Medium
                }
                ToneText {
                    objectName: "cardStatus"
                    text: cardRoot.model.status
                    textFormat: Text.PlainText
                    tone: cardRoot.model.statusTone
                    font.pixelSize: Fonts.callout
                }
            }
            Item { Layout.fillWidth: true }
            LiveDot { visible: cardRoot.model.active }
        }

        HairlineBox {
            objectName: "cardRows"
            visible: cardRoot.model.active
            Layout.fillWidth: true
            padding: 0
            fill: false
            raised: false
            Column {
                width: parent.width
                Repeater {
                    model: cardRoot.model.rows
                    delegate: Column {
                        id: entry
                        required property int index
                        required property var model
                        width: parent.width
                        Hairline { visible: entry.index > 0; width: parent.width }
                        UsageRow {
                            width: parent.width
                            card: cardRoot.model
                            key: entry.model.key
                            iconPath: entry.model.iconPath
                            showsIcon: entry.model.showsIcon
                            iconSize: entry.model.iconSize
                            title: entry.model.title
                            markVisible: entry.model.markVisible
                            markSymbol: entry.model.markSymbol
                            markTone: entry.model.markTone
                            markHelp: entry.model.markHelp
                            markAccessible: entry.model.markAccessible
                            tagVisible: entry.model.tagVisible
                            tagSymbol: entry.model.tagSymbol
                            tagLabel: entry.model.tagLabel
                            tagTone: entry.model.tagTone
                            tagHelp: entry.model.tagHelp
                            tagAccessible: entry.model.tagAccessible
                            elapsed: entry.model.elapsed
                            dense: entry.model.dense
                            processLine: entry.model.processLine
                            pathLine: entry.model.pathLine
                            hasPath: entry.model.hasPath
                            deviceLine: entry.model.deviceLine
                            quitEnabled: entry.model.quitEnabled
                            quitTooltip: entry.model.quitTooltip
                            quitTitle: entry.model.quitTitle
                        }
                    }
                }
            }
        }
        ToneText {
            objectName: "cardIdle"
            visible: !cardRoot.model.active
            text: cardRoot.model.idleText
            textFormat: Text.PlainText
            tone: Tone.Secondary
            font.pixelSize: Fonts.callout
        }
        Row {
            objectName: "cameraHint"
            visible: cardRoot.model.showsHint
            spacing: 6
            ToneSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "info.circle"
                size: 12
                tone: Tone.Secondary
            }
            ToneText {
                anchors.verticalCenter: parent.verticalCenter
                text: cardRoot.model.hintText
                textFormat: Text.PlainText
                tone: Tone.Secondary
                font.pixelSize: Fonts.caption
            }
        }
        Item { Layout.fillHeight: true }
    }

    ToneFill {
        objectName: "cardEdge"
        visible: cardRoot.model.active
        width: 3
        height: parent.height
        tone: Tone.AmberMark
    }

    component AlertDialog: Dialog {
        id: alert
        required property bool shown
        required property string heading
        required property string message
        default property alias actions: buttons.data
        signal dismissed()
        modal: true
        parent: Overlay.overlay
        // Centred in the window, over which the overlay lies.
        x: Math.round((cardRoot.Window.width - width) / 2)
        y: Math.round((cardRoot.Window.height - height) / 2)
        width: 420
        height: implicitHeight
        padding: 18
        closePolicy: Popup.CloseOnEscape
        Overlay.modal: ToneFill { tone: Tone.Scrim }
        onShownChanged: shown ? open() : close()
        Component.onCompleted: if (shown) open()
        onClosed: dismissed()
        background: ToneFill {
            tone: Tone.Raised
            border.width: 1
            outline: Tone.Hairline
        }
        contentItem: ColumnLayout {
            spacing: 12
            ToneText {
                objectName: alert.objectName + "Title"
                Layout.preferredWidth: alert.availableWidth
                text: alert.heading
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                tone: Tone.Primary
                font.pixelSize: Fonts.headline
                font.weight: Font.DemiBold
            }
            ToneText {
                objectName: alert.objectName + "Message"
                Layout.preferredWidth: alert.availableWidth
                text: alert.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                tone: Tone.Secondary
                font.pixelSize: Fonts.body
            }
            Row {
                id: buttons
                Layout.alignment: Qt.AlignRight
                spacing: 8
            }
        }
    }

    AlertDialog {
        objectName: "forceQuitConfirmation-" + cardRoot.model.title
        shown: cardRoot.model.confirming
        heading: cardRoot.model.confirmTitle
        message: cardRoot.model.confirmMessage
        onDismissed: cardRoot.model.cancelForceQuit()
        SquareButton {
            objectName: "forceQuitCancel"
            kind: SquareButtonStyle.Normal
            text: cardRoot.model.cancelTitle
            onClicked: cardRoot.model.cancelForceQuit()
        }
        SquareButton {
            objectName: "forceQuitConfirm"
            kind: SquareButtonStyle.Destructive
            text: cardRoot.model.confirmAction
            onClicked: cardRoot.model.confirmForceQuit()
        }
    }
    AlertDialog {
        objectName: "forceQuitFailure-" + cardRoot.model.title
        shown: cardRoot.model.failureShown
        heading: cardRoot.model.failureTitle
        message: cardRoot.model.failureMessage
        onDismissed: cardRoot.model.dismissFailure()
        SquareButton {
            objectName: "forceQuitAnyway"
            visible: cardRoot.model.failureOffersForce
            kind: SquareButtonStyle.Destructive
            text: cardRoot.model.forceAnywayTitle
            onClicked: cardRoot.model.forceQuitAnyway()
        }
        SquareButton {
            objectName: "forceQuitOK"
            kind: SquareButtonStyle.Normal
            text: cardRoot.model.okTitle
            onClicked: cardRoot.model.dismissFailure()
        }
    }
}
