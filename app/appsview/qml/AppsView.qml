import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Apps
import Corvane.Rules

// The Apps section: the search and the program list on the left, the selected program's detail on
// the right. The list takes the arrow keys.
ToneFill {
    id: root
    required property var model
    implicitWidth: 1000
    implicitHeight: 700
    tone: Tone.Background

    Component.onCompleted: if (visible) model.appear()
    onVisibleChanged: visible ? model.appear() : model.disappear()

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ToneFill {
            objectName: "appListPane"
            Layout.fillHeight: true
            Layout.minimumWidth: 240
            Layout.preferredWidth: 270
            Layout.maximumWidth: 360
            tone: Tone.Surface

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                BrandToolbar {
                    Layout.topMargin: 10
                    Layout.bottomMargin: 10
                    Layout.leftMargin: 2
                    ToolbarSearchField {
                        objectName: "appSearch"
                        text: root.model.query
                        prompt: root.model.texts.searchPrompt
                        fieldWidth: 230
                        onEdited: value => root.model.setQuery(value)
                    }
                }
                Hairline { Layout.fillWidth: true }

                ListView {
                    id: list
                    objectName: "appList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    focus: true
                    activeFocusOnTab: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: root.model.apps
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                    Keys.onUpPressed: root.model.moveSelection(-1)
                    Keys.onDownPressed: root.model.moveSelection(1)
                    Connections {
                        target: root.model
                        function onScrollRequested(index) { list.positionViewAtIndex(index, ListView.Contain) }
                    }

                    delegate: Rectangle {
                        id: row
                        required property string key
                        required property string name
                        required property string path
                        required property string summary
                        required property string deniedText
                        required property string deniedHelp
                        required property int verdict
                        required property string verdictHelp
                        required property string accessibleName
                        required property bool selected
                        objectName: "appRow_" + key
                        width: ListView.view.width
                        implicitHeight: content.implicitHeight + 18
                        color: rowLook.fill
                        InteractionColors { id: rowLook; look: InteractionColors.AccentWash; selected: row.selected }
                        Accessible.role: Accessible.ListItem
                        Accessible.name: accessibleName
                        Accessible.selected: selected

                        ToneFill { visible: row.selected; width: 2; height: parent.height; tone: Tone.Accent }
                        ToneFill { anchors.bottom: parent.bottom; width: parent.width; height: 1; tone: Tone.Hairline }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                list.forceActiveFocus()
                                root.model.select(row.key)
                            }
                        }
                        RowLayout {
                            id: content
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.leftMargin: 12
                            anchors.rightMargin: 12
                            spacing: 10
                            AppIconView { path: row.path; size: 28 }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 1
                                ToneText { objectName: "appName_" + row.key; Layout.fillWidth: true; text: row.name; textFormat: Text.PlainText; font.pixelSize: Fonts.callout; font.weight: Font.Medium; tone: Tone.Primary; elide: Text.ElideRight }
                                ToneText { objectName: "appSummary_" + row.key; Layout.fillWidth: true; text: row.summary; font.pixelSize: Fonts.caption; tone: Tone.Secondary; elide: Text.ElideRight }
                            }
                            Item { Layout.minimumWidth: 6 }
                            ToneText {
                                objectName: "appDenied_" + row.key
                                visible: row.deniedText.length > 0
                                text: row.deniedText
                                font.pixelSize: Fonts.caption
                                tone: Tone.Red
                                ToolTip.text: row.deniedHelp
                                ToolTip.visible: deniedHover.hovered && row.deniedHelp.length > 0
                                HoverHandler { id: deniedHover }
                            }
                            VerdictSquare {
                                objectName: "appVerdict_" + row.key
                                verdict: row.verdict
                                size: 8
                                ToolTip.text: row.verdictHelp
                                ToolTip.visible: squareHover.hovered
                                HoverHandler { id: squareHover }
                            }
                        }
                    }
                }
            }

            Column {
                objectName: "noApps"
                visible: root.model.listEmpty
                anchors.centerIn: parent
                width: parent.width - 32
                spacing: 6
                ToneSymbol { anchors.horizontalCenter: parent.horizontalCenter; name: "square.grid.2x2"; size: 28; tone: Tone.Tertiary }
                ToneText { objectName: "noAppsTitle"; width: parent.width; horizontalAlignment: Text.AlignHCenter; text: root.model.texts.noAppsTitle; font.pixelSize: Fonts.headline; font.bold: true; tone: Tone.Primary }
                ToneText { objectName: "noAppsDetail"; width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.WordWrap; text: root.model.texts.noAppsDetail; tone: Tone.Secondary }
            }
        }
        ToneFill { Layout.preferredWidth: 1; Layout.fillHeight: true; tone: Tone.Hairline }

        Item {
            objectName: "detailPane"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 400

            Loader {
                objectName: "detailLoader"
                anchors.fill: parent
                active: root.model.detail !== null
                sourceComponent: AppDetail { model: root.model.detail }
            }
            Column {
                objectName: "selectApp"
                visible: root.model.detail === null
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 420)
                spacing: 6
                ToneSymbol { anchors.horizontalCenter: parent.horizontalCenter; name: "macwindow"; size: 32; tone: Tone.Tertiary }
                ToneText { objectName: "selectTitle"; width: parent.width; horizontalAlignment: Text.AlignHCenter; text: root.model.texts.selectTitle; font.pixelSize: Fonts.headline; font.bold: true; tone: Tone.Primary }
                ToneText { objectName: "selectDetail"; width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.WordWrap; text: root.model.texts.selectDetail; tone: Tone.Secondary }
            }
        }
    }

    // The rule editor the detail opens, over the whole section.
    Loader {
        anchors.fill: parent
        active: root.model.detail !== null && root.model.detail.editor !== null
        sourceComponent: RuleEditorSheet { model: root.model.detail.editor }
    }
}
