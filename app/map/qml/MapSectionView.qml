import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Map

// The Map section: the view and look choices, the world stage with its caption, zoom, empty state,
// source line, animation buttons and hover tooltip, the legend column beside it, and while there
// are recent flows the per-app decisions below.
ToneFill {
    id: root
    required property MapSectionModel model
    readonly property var texts: model.texts
    tone: Tone.Background

    // The model follows whether the section and its window are on screen.
    Binding { target: root.model; property: "active"; value: root.visible }
    Binding {
        target: root.model
        property: "windowVisible"
        value: root.Window.window !== null && root.Window.visibility !== Window.Hidden
               && root.Window.visibility !== Window.Minimized
    }
    Binding { target: root.model; property: "reduceMotion"; value: Appearance.reduceMotion }

    component ToolLabel: ToneText {
        textFormat: Text.PlainText
        tone: Tone.Secondary
        font.pixelSize: Fonts.caption
        font.weight: Font.Medium
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ToneFill {
            Layout.fillWidth: true
            implicitHeight: toolbar.implicitHeight + 20
            tone: Tone.Surface
            RowLayout {
                id: toolbar
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                anchors.topMargin: 10
                anchors.bottomMargin: 10
                spacing: 16
                ToolLabel { text: root.texts.view }
                FlatSegmented {
                    objectName: "mapViewPicker"
                    label: root.texts.viewLabel
                    options: root.model.viewOptions.map(option => ({ value: option.value, title: option.title, tone: Tone.Accent }))
                    selection: root.model.viewKind
                    onPicked: value => root.model.setViewKind(value)
                }
                Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
                ToolLabel { text: root.texts.style }
                FlatSegmented {
                    objectName: "mapLookPicker"
                    label: root.texts.styleLabel
                    options: root.model.lookOptions.map(option => ({ value: option.value, title: option.title, tone: Tone.Accent }))
                    selection: root.model.look
                    onPicked: value => root.model.setLook(value)
                }
            }
        }
        ToneFill { Layout.fillWidth: true; implicitHeight: 1; tone: Tone.Hairline }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 300
            spacing: 0

            Rectangle {
                id: stageArea
                objectName: "mapStageArea"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                color: root.model.stageFill

                WorldStage {
                    id: stage
                    objectName: "mapWorldStage"
                    visible: !root.model.lanShown && !root.model.miniShown
                    anchors.fill: parent
                    // Between the caption block and the source line, which cover nothing of it.
                    anchors.topMargin: captions.y + captions.height + 4
                    anchors.bottomMargin: stageArea.height - sourceLine.y + 4
                    Component.onCompleted: root.model.attachStage(stage)
                    onHoverChanged: root.model.setHover(stage.hover, stage.hoverPoint)
                    onSelectionChanged: root.model.select(stage.selection)
                }
                LANStage {
                    objectName: "mapLANStage"
                    visible: root.model.lanShown
                    anchors.fill: parent
                    // The source line and the animation buttons keep the bottom.
                    anchors.bottomMargin: 40
                    model: root.model.lanStage
                }
                // Made only while the section shows it: its mesh, buffers and textures go with it
                // when the section or the view is left. Named by its file, so Qt Quick 3D is loaded
                // only when the Mini Earth is first shown, not with the section.
                Loader {
                    id: miniEarth
                    anchors.fill: parent
                    anchors.topMargin: captions.y + captions.height + 4
                    anchors.bottomMargin: stageArea.height - sourceLine.y + 4
                    active: root.model.miniShown && root.visible
                    source: "qrc:/qt/qml/Corvane/Map/MiniEarthView.qml"
                    onLoaded: {
                        item.objectName = "mapMiniEarth"
                        root.model.attachMiniEarth(item)
                    }
                    Connections {
                        target: miniEarth.item
                        function onHoverChanged() { root.model.setHover(miniEarth.item.hover, miniEarth.item.hoverPoint) }
                        function onSelectionChanged() { root.model.select(miniEarth.item.selection) }
                    }
                }
                ScanlineOverlay {
                    anchors.fill: parent
                    visible: root.model.scanlines
                }
                Column {
                    id: captions
                    x: 12
                    y: 10
                    spacing: 3
                    ToneText {
                        objectName: "mapStageCaption"
                        text: root.model.stageCaption
                        textFormat: Text.PlainText
                        tone: Tone.MapTextSecondary
                        font.pixelSize: Fonts.footnote
                        font.weight: Font.Medium
                        font.family: Fonts.monospace
                        font.letterSpacing: 0.8
                    }
                    ToneText {
                        text: root.model.stageSubtitle
                        textFormat: Text.PlainText
                        tone: Tone.MapTextTertiary
                        font.pixelSize: Fonts.footnote
                        font.family: Fonts.monospace
                        font.letterSpacing: 0.8
                    }
                }
                FlatSegmented {
                    objectName: "mapZoomPicker"
                    visible: root.model.showZoom
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.top: parent.top
                    anchors.topMargin: 8
                    label: root.texts.zoomLabel
                    options: root.model.zoomOptions.map(option => ({ value: option.value, title: option.title, tone: Tone.Accent }))
                    selection: root.model.zoomPreset
                    onPicked: value => root.model.setZoomPreset(value)
                }
                ToneFill {
                    objectName: "mapEmptyState"
                    visible: root.model.showEmpty
                    anchors.centerIn: parent
                    // Below this computer's tile on the local network, which stays drawn.
                    anchors.verticalCenterOffset: root.model.lanShown ? 112 * root.model.lanStage.scale : 0
                    width: Math.min(parent.width - 40, emptyText.implicitWidth + 24)
                    height: emptyText.implicitHeight + 24
                    tone: Tone.MapPlate
                    border.width: 1
                    outline: Tone.MapPlateOutline
                    ToneText {
                        id: emptyText
                        anchors.fill: parent
                        anchors.margins: 12
                        text: root.model.emptyText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        tone: Tone.MapTextSecondary
                        font.pixelSize: Fonts.callout
                    }
                }
                ToneText {
                    id: sourceLine
                    objectName: "mapSourceLine"
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.right: animation.left
                    anchors.rightMargin: 12
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 10
                    text: root.model.sourceLine
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    tone: Tone.MapTextTertiary
                    font.pixelSize: Fonts.footnote
                    font.family: Fonts.monospace
                }
                Row {
                    id: animation
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 10
                    spacing: 6
                    ToneText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.texts.animation
                        textFormat: Text.PlainText
                        tone: Tone.MapTextTertiary
                        font.pixelSize: Fonts.footnote
                        font.family: Fonts.monospace
                    }
                    Repeater {
                        model: root.model.animationOptions
                        Rectangle {
                            required property var modelData
                            objectName: "mapAnimation_" + modelData.value
                            implicitWidth: caption.implicitWidth + 12
                            implicitHeight: caption.implicitHeight + 4
                            color: modelData.fill
                            border.width: 1
                            border.color: modelData.border
                            Text {
                                id: caption
                                anchors.centerIn: parent
                                text: modelData.title
                                textFormat: Text.PlainText
                                color: modelData.ink
                                font.pixelSize: Fonts.footnote
                                font.family: Fonts.monospace
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: root.model.setAnimationMode(modelData.value)
                            }
                        }
                    }
                    HoverHandler { id: animationHover }
                    ToolTip.visible: animationHover.hovered
                    ToolTip.delay: 600
                    ToolTip.text: root.texts.animationHelp
                }
                MapTooltip {
                    id: tip
                    objectName: "mapTooltip"
                    readonly property point origin: root.model.tooltipOrigin(root.model.hoverPoint, stageArea.width, stageArea.height, width, height)
                    visible: root.model.tooltip.id !== undefined
                    info: root.model.tooltip
                    infoTone: root.model.tooltipTone
                    infoQuiet: root.model.tooltipQuiet
                    x: origin.x
                    y: origin.y
                }
            }
            ToneFill { Layout.fillHeight: true; implicitWidth: 1; tone: Tone.Hairline }
            MapLegendColumn {
                objectName: "mapLegend"
                Layout.fillHeight: true
                Layout.preferredWidth: 256
                model: root.model
            }
        }

        Hairline { Layout.fillWidth: true; visible: root.model.showDecisions }
        ScrollView {
            objectName: "mapDecisions"
            visible: root.model.showDecisions
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(240, decisions.implicitHeight + 40)
            contentWidth: availableWidth
            MapDecisions {
                id: decisions
                x: 20
                y: 20
                width: parent.width - 40
                model: root.model
            }
        }
    }
}
