import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Apps
import Corvane.Inspector.Views

// The Inspector's status panel: the optional header, the status plate (headline, watched
// programs, facts), the actions and the terminal hint. It presents the set-up sheet as a modal
// dialog over its window while the model has one.
ColumnLayout {
    id: root
    required property InspectorStatusPanelModel model
    property bool showsHeader: false
    // Whether the panel is on screen: each coming on screen asks for the certificate's state.
    property bool shown: true

    spacing: 16
    // The dialog follows the model (opened and closed from here, as Escape closes it itself).
    readonly property bool presenting: root.model.setupSheet !== null
    onPresentingChanged: presenting ? sheetDialog.open() : sheetDialog.close()
    onShownChanged: if (shown) root.model.appeared()
    Component.onCompleted: {
        if (shown) root.model.appeared()
        if (presenting) sheetDialog.open()
    }

    ColumnLayout {
        objectName: "inspectorHeader"
        visible: root.showsHeader
        Layout.fillWidth: true
        spacing: 6
        ToneText {
            objectName: "inspectorTitle"
            text: root.model.title
            textFormat: Text.PlainText
            tone: Tone.Primary
            font.pixelSize: Fonts.display
            font.weight: Font.Medium
        }
        ToneText {
            objectName: "inspectorHeaderText"
            Layout.fillWidth: true
            text: root.model.headerText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            tone: Tone.Secondary
            font.pixelSize: Fonts.callout
        }
    }

    RowsPlate {
        objectName: "inspectorStatusPlate"
        Layout.fillWidth: true
        edgeTone: root.model.edgeTone

        RowChrome {
            RowLayout {
                spacing: 12
                ToneSymbol {
                    objectName: "inspectorStatusSymbol"
                    Layout.alignment: Qt.AlignTop
                    name: root.model.symbol
                    size: 26
                    tone: root.model.symbolTone
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 3
                    ToneText {
                        objectName: "inspectorHeadline"
                        text: root.model.headline
                        textFormat: Text.PlainText
                        tone: root.model.headlineTone
                        font.pixelSize: Fonts.headline
                        font.weight: Font.Medium
                    }
                    ToneText {
                        objectName: "inspectorSummary"
                        Layout.fillWidth: true
                        text: root.model.summary
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        tone: Tone.Secondary
                        font.pixelSize: Fonts.callout
                    }
                }
            }
        }
        RowChrome {
            visible: root.model.programs.count > 0
            Column {
                objectName: "inspectorPrograms"
                spacing: 8
                Repeater {
                    model: root.model.programs
                    delegate: RowLayout {
                        required property string name
                        required property string description
                        required property string iconPath
                        required property int index
                        objectName: "inspectorProgram" + index
                        width: parent ? parent.width : 0
                        spacing: 8
                        AppIconView {
                            path: iconPath
                            size: 18
                        }
                        ToneText {
                            text: name
                            textFormat: Text.PlainText
                            tone: Tone.Primary
                            font.pixelSize: Fonts.callout
                        }
                        ToneText {
                            Layout.fillWidth: true
                            text: description
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            maximumLineCount: 1
                            tone: Tone.Secondary
                            font.pixelSize: Fonts.caption
                            font.family: Fonts.monospace
                        }
                    }
                }
            }
        }
        RowChrome {
            FactGrid {
                objectName: "inspectorFacts"
                facts: root.model.facts
            }
        }
    }

    RowLayout {
        objectName: "inspectorActions"
        spacing: 8
        SquareButton {
            objectName: "inspectorOpen"
            text: root.model.openTitle
            kind: SquareButtonStyle.Primary
            ToolTip.visible: openHover.hovered
            HoverHandler { id: openHover }
            ToolTip.text: root.model.openHelp
            onClicked: root.model.openInspector()
        }
        SquareButton {
            objectName: "inspectorSetUp"
            text: root.model.setupTitle
            kind: SquareButtonStyle.Normal
            onClicked: root.model.openSetup()
        }
        SquareButton {
            objectName: "inspectorThird"
            visible: root.model.thirdButton !== InspectorStatusPanelModel.NoThirdButton
            text: root.model.thirdTitle
            kind: root.model.thirdButton === InspectorStatusPanelModel.StopButton ? SquareButtonStyle.Destructive
                                                                                   : SquareButtonStyle.Normal
            onClicked: root.model.pressThird()
        }
    }

    ColumnLayout {
        objectName: "inspectorTerminal"
        Layout.fillWidth: true
        spacing: 4
        CapLabel {
            text: root.model.terminalCaption
        }
        ToneTextEdit {
            objectName: "inspectorTerminalCommand"
            text: root.model.terminalCommand
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            tone: Tone.Primary
            font.pixelSize: Fonts.body
            font.family: Fonts.monospace
        }
        ToneText {
            Layout.fillWidth: true
            text: root.model.terminalNote
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            tone: Tone.Secondary
            font.pixelSize: Fonts.caption
        }
    }

    Popup {
        id: sheetDialog
        objectName: "inspectorSetupDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 660
        height: 600
        padding: 0
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape
        onClosed: if (root.model.setupSheet !== null) root.model.closeSetup()
        background: ToneFill {
            tone: Tone.Surface
            border.width: 1
            outline: Tone.Hairline
        }
        contentItem: Loader {
            active: root.model.setupSheet !== null
            sourceComponent: InspectorSetupSheet {
                model: root.model.setupSheet
            }
        }
    }
}
