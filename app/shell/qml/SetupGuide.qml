import QtQuick
import Corvane.Kit
import QtQuick.Layouts

// The set-up guide: a card over the selected section, beside the sidebar, saying what protection
// still needs. The sidebar, the sections and the View menu stay usable under and around it; the
// close button or Escape leaves it.
Rectangle {
    id: root
    required property var model

    objectName: "setupGuide"
    width: 420
    implicitHeight: content.implicitHeight + 40
    radius: 8
    color: Colors.brandSurface
    border.width: 1
    border.color: Colors.brandHairline

    Shortcut {
        sequence: "Escape"
        context: Qt.WindowShortcut
        enabled: root.visible
        onActivated: root.model.dismissGuide()
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 20
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            Text {
                objectName: "setupGuideHeading"
                Layout.fillWidth: true
                text: root.model.guideHeading
                font.pixelSize: Fonts.headline
                font.weight: Font.DemiBold
                color: Colors.text
            }
        }
        Text {
            objectName: "setupGuideText"
            Layout.fillWidth: true
            text: root.model.guideText
            wrapMode: Text.Wrap
            font.pixelSize: Fonts.callout
            color: Colors.secondaryText
        }
        SquareButton {
            objectName: "setupGuideClose"
            Layout.alignment: Qt.AlignRight
            text: root.model.guideCloseTitle
            kind: SquareButtonStyle.Normal
            onClicked: root.model.dismissGuide()
        }
    }
}
