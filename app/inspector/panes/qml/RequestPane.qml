import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Sessionpanes

// The captured request of one session: a title row with its tabs and "Copy as cURL", the full URL,
// and the selected tab's view.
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
        SquareButton {
            id: copyCurl
            objectName: "requestCopyCurl"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            // The tabs keep their room: in a narrow pane the button's title is cut short, and
            // below a usable width the button leaves the row rather than cover a tab.
            readonly property real room: parent.width - requestTabs.implicitWidth - 10
            width: Math.min(implicitWidth, Math.max(0, room))
            visible: room >= 48
            enabled: pane.model.hasRequest
            ToolTip.visible: hovered.hovered && width < implicitWidth
            ToolTip.text: text
            HoverHandler { id: hovered }
            kind: SquareButtonStyle.Normal
            text: pane.model.copyTitle
            onClicked: pane.model.copyCurl()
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
