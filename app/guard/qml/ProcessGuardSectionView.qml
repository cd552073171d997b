import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Guard

// The Processes section: the title with the guard's counts and the pane switch, the set-up chain
// and its banner while set-up is unfinished, the mode cells, the Lockdown warning and the filter
// bar; then the launches (by app or as a timeline) or the rules. Every control is one call on the
// model; the texts, tones and rows come from it.
ToneFill {
    id: root
    required property var model

    objectName: "processGuardSection"
    tone: Tone.Background
    onVisibleChanged: if (visible) root.model.appear()
    Component.onCompleted: if (visible) root.model.appear()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 20
            spacing: 12
            RowLayout {
                Layout.fillWidth: true
                SectionTitle {
                    objectName: "guardTitle"
                    Layout.alignment: Qt.AlignBaseline
                    title: root.model.title
                    detail: root.model.detail
                }
                Item { Layout.fillWidth: true }
                FlatSegmented {
                    objectName: "guardPane"
                    label: root.model.paneLabel
                    options: root.model.paneOptions.map(option => ({ value: option.value, title: option.title, tone: Tone.Accent }))
                    selection: root.model.pane
                    onPicked: value => root.model.selectPane(value)
                }
            }
            ToneText {
                objectName: "guardDecisionPath"
                Layout.fillWidth: true
                visible: text.length > 0
                text: root.model.decisionPath
                wrapMode: Text.Wrap
                tone: Tone.Secondary
                font.pixelSize: Fonts.callout
            }
            GuardHealthChainView {
                Layout.fillWidth: true
                visible: root.model.showsSetup
                model: root.model
            }
            EdgeBanner {
                objectName: "guardHealthBanner"
                Layout.fillWidth: true
                visible: root.model.hasIssue
                tone: root.model.issueTone
                symbol: "exclamationmark.triangle"
                text: root.model.issueText
                SquareButton {
                    objectName: "guardIssueAction"
                    visible: root.model.issueAction.length > 0
                    text: root.model.issueAction
                    kind: SquareButtonStyle.Normal
                    onClicked: root.model.runIssueAction()
                }
            }
            GuardModeCells {
                Layout.fillWidth: true
                model: root.model
            }
            EdgeBanner {
                objectName: "guardLockdownWarning"
                Layout.fillWidth: true
                visible: root.model.showsLockdownWarning
                tone: Tone.AmberMark
                symbol: "lock.shield"
                text: root.model.lockdownWarning
                SquareButton {
                    objectName: "guardAllowEverything"
                    text: root.model.allowEverythingTitle
                    kind: SquareButtonStyle.Normal
                    ToolTip.visible: allowHover.hovered
                    ToolTip.text: root.model.allowEverythingHelp
                    ToolTip.delay: 600
                    HoverHandler { id: allowHover }
                    onClicked: root.model.allowEverythingSeen()
                }
            }
            RowLayout {
                objectName: "guardFilterBar"
                Layout.fillWidth: true
                visible: root.model.pane === ProcessGuardSectionModel.Launches
                spacing: 12
                WellField {
                    objectName: "guardSearch"
                    Layout.preferredWidth: 280
                    label: root.model.searchPlaceholder
                    prompt: root.model.searchPlaceholder
                    text: root.model.search
                    onEdited: text => root.model.setSearch(text)
                }
                GuardCheck {
                    objectName: "guardHideSystem"
                    checked: root.model.hideSystem
                    label: root.model.hideSystemTitle
                    onToggled: on => root.model.setHideSystem(on)
                }
                GuardCheck {
                    objectName: "guardOnlyBlocked"
                    checked: root.model.onlyBlocked
                    label: root.model.onlyBlockedTitle
                    onToggled: on => root.model.setOnlyBlocked(on)
                }
                Item { Layout.fillWidth: true }
                FlatSegmented {
                    objectName: "guardLayout"
                    label: root.model.layoutLabel
                    options: root.model.layoutOptions.map(option => ({ value: option.value, title: option.title, tone: Tone.Accent }))
                    selection: root.model.layout
                    onPicked: value => root.model.setLayout(value)
                }
                SquareButton {
                    objectName: "guardClear"
                    text: root.model.clearTitle
                    kind: SquareButtonStyle.Normal
                    enabled: root.model.canClear
                    onClicked: root.model.clear()
                }
            }
        }
        Hairline {
            Layout.fillWidth: true
        }

        // The launches, as the model says: none to show, by app, or the timeline.
        Item {
            objectName: "guardNoLaunches"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: root.model.pane === ProcessGuardSectionModel.Launches
                     && root.model.launchPane === ProcessGuardSectionModel.EmptyLaunches
            Column {
                anchors.centerIn: parent
                width: Math.min(parent.width - 40, 460)
                spacing: 8
                ToneSymbol {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "cpu"
                    size: 40
                    tone: Tone.Tertiary
                }
                ToneText {
                    objectName: "guardEmptyTitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: root.model.emptyTitle
                    textFormat: Text.PlainText
                    tone: Tone.Secondary
                    font.pixelSize: Fonts.headline
                    font.weight: Font.Medium
                }
                ToneText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: root.model.emptyDescription
                    textFormat: Text.PlainText
                    tone: Tone.Tertiary
                    font.pixelSize: Fonts.callout
                }
            }
        }
        GuardGroupedLaunches {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: root.model.pane === ProcessGuardSectionModel.Launches
                     && root.model.launchPane === ProcessGuardSectionModel.GroupedLaunches
            sectionModel: root.model
        }
        ColumnLayout {
            objectName: "guardTimeline"
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0
            visible: root.model.pane === ProcessGuardSectionModel.Launches
                     && root.model.launchPane === ProcessGuardSectionModel.TimelineLaunches
            ToneFill {
                objectName: "guardShowNew"
                Layout.fillWidth: true
                visible: root.model.hasNewLaunches
                implicitHeight: newRow.implicitHeight + 14
                tone: Tone.Surface
                Accessible.role: Accessible.Button
                Accessible.name: root.model.newLaunchesText
                Row {
                    id: newRow
                    anchors.centerIn: parent
                    spacing: 6
                    ToneSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "arrow.up"
                        size: 12
                        tone: Tone.Accent
                    }
                    ToneText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.model.newLaunchesText
                        textFormat: Text.PlainText
                        tone: Tone.Accent
                        font.pixelSize: Fonts.callout
                        font.weight: Font.Medium
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.model.showNewLaunches()
                }
            }
            ListView {
                objectName: "guardTimelineList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
                model: root.model.timelineRows
                delegate: GuardLaunchRow {
                    required property var model
                    width: ListView.view.width
                    sectionModel: root.model
                    launch: model
                }
            }
        }
        GuardRulesList {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: root.model.pane === ProcessGuardSectionModel.Rules
            model: root.model
        }
    }
}
