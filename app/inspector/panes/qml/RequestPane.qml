import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Inspector.Panes

// The captured request of one session: a title row with its tabs, "Copy as cURL" and "Open in
// Composer", the full URL, and the selected tab's view.
ToneFill {
    id: pane
    required property var model

    tone: Tone.Surface
    implicitWidth: 420
    implicitHeight: 480

    PaneHeader {
        id: header
        objectName: "requestHeader"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: pane.model.title

        PaneTabs {
            id: requestTabs
            objectName: "requestTabs"
            anchors.verticalCenter: parent.verticalCenter
            tabs: pane.model.tabs
            selection: pane.model.tab
            onPicked: (tab) => pane.model.selectTab(tab)
        }
        // The buttons' place in the title row, beside the tabs.
        Item {
            id: headerSlot
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: Math.max(0, parent.width - requestTabs.implicitWidth - 10)
        }
    }
    // The tabs keep their room: where the title row cannot hold both buttons whole, they move to
    // a row of their own under it rather than be cut short.
    readonly property bool buttonsBelow: headerSlot.width < buttons.implicitWidth
    Item {
        id: buttonBar
        objectName: "requestButtonBar"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        visible: pane.buttonsBelow
        height: visible ? 32 : 0
        ToneFill {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            tone: Tone.Hairline
        }
    }
    Row {
        id: buttons
        parent: pane.buttonsBelow ? buttonBar : headerSlot
        anchors.right: parent.right
        anchors.rightMargin: pane.buttonsBelow ? 12 : 0
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        SquareButton {
            id: copyCurl
            objectName: "requestCopyCurl"
            enabled: pane.model.hasRequest
            kind: SquareButtonStyle.Normal
            text: pane.model.copyTitle
            onClicked: pane.model.copyCurl()
        }
        SquareButton {
            id: openComposer
            objectName: "requestOpenInComposer"
            visible: pane.model.showsOpen
            enabled: pane.model.canOpen
            ToolTip.visible: openHovered.hovered
            ToolTip.text: pane.model.openHelp
            ToolTip.delay: 600
            HoverHandler { id: openHovered }
            kind: SquareButtonStyle.Normal
            text: pane.model.openTitle
            onClicked: pane.model.openInComposer()
        }
    }
    ToneFill {
        id: urlBar
        objectName: "requestURLBar"
        anchors.top: buttonBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        visible: pane.model.hasRequest
        height: visible ? urlText.implicitHeight + 12 : 0
        tone: Tone.Raised
        ToneTextEdit {
            id: urlText
            objectName: "requestURL"
            x: 12
            y: 6
            width: parent.width - 24
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            text: pane.model.urlText
            textFormat: TextEdit.PlainText
            font.family: Fonts.monospace
            font.pixelSize: Fonts.body
            tone: Tone.Primary
            // At most two lines; the rest stays selectable by scrolling the selection.
            clip: true
            height: Math.min(implicitHeight, 2 * (font.pixelSize * 1.4))
        }
    }
    Item {
        id: content
        objectName: "requestContent"
        anchors.top: urlBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: pane.model.hasRequest

        HeaderList {
            objectName: "requestHeaders"
            anchors.fill: parent
            visible: pane.model.content === RequestPaneModel.HeadersContent
            model: pane.model.headers
        }
        BodyView {
            objectName: "requestBody"
            anchors.fill: parent
            visible: pane.model.content === RequestPaneModel.BodyContent
            model: pane.model.body
        }
        HeaderList {
            objectName: "requestQuery"
            anchors.fill: parent
            visible: pane.model.content === RequestPaneModel.QueryContent
            model: pane.model.query
        }
        TimingView {
            objectName: "requestTiming"
            anchors.fill: parent
            visible: pane.model.content === RequestPaneModel.TimingContent
            model: pane.model.timing
        }
        RawView {
            objectName: "requestRaw"
            anchors.fill: parent
            visible: pane.model.content === RequestPaneModel.RawContent
            model: pane.model.raw
        }
    }
}
