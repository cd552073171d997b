import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// The Data Budget section: the month and its reset, the budgets' counts beside the title, the
// reminder that budgets only alert, the warning when no notification service runs, then the
// budget list, or, while traffic is not measured, the placeholder that turns measuring on.
ToneFill {
    id: root
    required property var model

    objectName: "dataBudgetSection"
    tone: Tone.Background
    // The editor belongs to the view on screen: leaving the section closes it.
    Component.onDestruction: if (root.model && root.model.list) root.model.list.cancel()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 20
            spacing: 10

            RowLayout {
                Layout.fillWidth: true
                SectionTitle {
                    id: heading
                    objectName: "budgetTitle"
                    title: root.model.title
                    detail: root.model.summary
                }
                Item { Layout.fillWidth: true }
                ToneText {
                    objectName: "budgetMonthText"
                    Layout.alignment: Qt.AlignBottom
                    text: root.model.monthText
                    textFormat: Text.PlainText
                    tone: Tone.Secondary
                    font.pixelSize: Fonts.callout
                }
            }
            ToneText {
                objectName: "budgetDescription"
                Layout.fillWidth: true
                text: root.model.description
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                tone: Tone.Secondary
                font.pixelSize: Fonts.callout
            }
            EdgeBanner {
                objectName: "notificationBanner"
                visible: root.model.bannerShown
                Layout.fillWidth: true
                tone: Tone.AmberMark
                symbol: "exclamationmark.triangle"
                text: root.model.bannerText
                SquareButton {
                    objectName: "openNotificationSettings"
                    text: root.model.bannerButton
                    kind: SquareButtonStyle.Normal
                    onClicked: root.model.openNotificationSettings()
                }
            }
        }

        Hairline {
            Layout.fillWidth: true
        }

        Loader {
            objectName: "budgetListLoader"
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: root.model.measuring && root.model.list !== null
            visible: active
            sourceComponent: DataBudgetList { list: root.model.list }
        }

        Item {
            objectName: "measuringPlaceholder"
            visible: !root.model.measuring
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(parent.width - 40, 420)
                spacing: 10
                ToneSymbol {
                    Layout.alignment: Qt.AlignHCenter
                    name: "gauge.with.dots.needle.33percent"
                    tone: Tone.Secondary
                    size: 36
                }
                ToneText {
                    objectName: "placeholderTitle"
                    Layout.alignment: Qt.AlignHCenter
                    text: root.model.placeholderTitle
                    textFormat: Text.PlainText
                    tone: Tone.Primary
                    font.pixelSize: Fonts.title
                    font.weight: Font.DemiBold
                }
                ToneText {
                    objectName: "placeholderText"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: root.model.placeholderText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    tone: Tone.Secondary
                    font.pixelSize: Fonts.body
                }
                SquareButton {
                    objectName: "turnOnMeasuring"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 4
                    text: root.model.placeholderButton
                    kind: SquareButtonStyle.Primary
                    onClicked: root.model.turnOnMeasuring()
                }
            }
        }
    }
}
