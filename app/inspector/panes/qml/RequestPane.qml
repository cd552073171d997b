import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Sessionpanes

// The captured request of one session: a title row with its tabs, "Copy as cURL" and "Open in
// Composer", the full URL, and the selected tab's view.
Rectangle {
    id: pane
    required property var model

    color: Colors.brandSurface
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
        // The tabs keep their room: in a narrow pane the buttons' titles are cut short, and below
        // a usable width a button leaves the row rather than cover a tab.
        Item {
            id: buttons
            readonly property real room: Math.max(0, parent.width - requestTabs.implicitWidth - 10)
            readonly property real wanted: copyCurl.implicitWidth
                                           + (pane.model.showsOpen ? openComposer.implicitWidth + 8 : 0)
            readonly property real scale: wanted > 0 ? Math.min(1, room / wanted) : 1
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: room

            SquareButton {
                id: openComposer
                objectName: "requestOpenInComposer"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: implicitWidth * buttons.scale
                visible: pane.model.showsOpen && width >= 48
                enabled: pane.model.canOpen
                ToolTip.visible: openHovered.hovered
                ToolTip.text: pane.model.openHelp
                ToolTip.delay: 600
                HoverHandler { id: openHovered }
                kind: SquareButtonStyle.Normal
                text: pane.model.openTitle
                onClicked: pane.model.openInComposer()
            }
            SquareButton {
                id: copyCurl
                objectName: "requestCopyCurl"
                anchors.right: openComposer.visible ? openComposer.left : parent.right
                anchors.rightMargin: openComposer.visible ? 8 : 0
                anchors.verticalCenter: parent.verticalCenter
                width: implicitWidth * buttons.scale
                visible: width >= 48
                enabled: pane.model.hasRequest
                ToolTip.visible: hovered.hovered && width < implicitWidth
                ToolTip.text: text
                HoverHandler { id: hovered }
                kind: SquareButtonStyle.Normal
                text: pane.model.copyTitle
                onClicked: pane.model.copyCurl()
            }
        }
    }
    Rectangle {
        id: urlBar
        objectName: "requestURLBar"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        visible: pane.model.hasRequest
        height: visible ? urlText.implicitHeight + 12 : 0
        color: Colors.brandRaisedSurface
        TextEdit {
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
            color: Colors.text
            selectionColor: Colors.brandSelection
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
