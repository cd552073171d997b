import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Throttle

// The throttle module's panel: the shaper banner until the helper is on, the global cap, the
// per-program limits, and the helper's last failure.
ColumnLayout {
    id: root
    required property ThrottleDetailModel model

    objectName: "throttleDetail"
    spacing: 12

    // The button sits under the banner: beside it a narrow pane squeezes the sentence into a column.
    ColumnLayout {
        objectName: "shaperBanner"
        visible: root.model.showsShaperBanner
        Layout.fillWidth: true
        spacing: 6
        EdgeBanner {
            Layout.fillWidth: true
            tone: Tone.AmberMark
            symbol: "bolt"
            text: root.model.shaperText
        }
        SquareButton {
            objectName: "installShaper"
            kind: SquareButtonStyle.Normal
            enabled: !root.model.installing
            text: root.model.installTitle
            onClicked: root.model.install()
        }
    }

    RowsPlate {
        objectName: "capPlate"
        Layout.fillWidth: true
        RowChrome {
            ColumnLayout {
                spacing: 8
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    OnOffSwitch {
                        objectName: "capSwitch"
                        Layout.alignment: Qt.AlignVCenter
                        checked: root.model.capEnabled
                        label: root.model.globalCapTitle
                        onToggled: on => root.model.setCapEnabled(on)
                    }
                    ToneText {
                        Layout.fillWidth: true
                        text: root.model.globalCapTitle
                        textFormat: Text.PlainText
                        tone: Tone.Primary
                        font.pixelSize: Fonts.body
                        font.weight: Font.Medium
                    }
                    ToneText {
                        objectName: "capRate"
                        text: root.model.capRateText
                        textFormat: Text.PlainText
                        tone: root.model.capRateTone
                        font.pixelSize: Fonts.headline
                        font.weight: Font.Medium
                    }
                }
                Slider {
                    objectName: "capSlider"
                    Layout.fillWidth: true
                    from: 0
                    to: 1
                    enabled: root.model.capEnabled
                    value: root.model.sliderPosition
                    onMoved: root.model.moveSlider(value)
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    WellField {
                        objectName: "capEntry"
                        Layout.preferredWidth: 110
                        label: root.model.ratePlaceholder
                        prompt: root.model.ratePlaceholder
                        text: root.model.capEntry
                        onEdited: typed => root.model.capEntry = typed
                        onAccepted: root.model.submitCapEntry()
                    }
                    FlatSegmented {
                        objectName: "unitPicker"
                        label: root.model.ratePlaceholder
                        options: root.model.unitOptions.map(o => ({ value: o.value, title: o.title, tone: Tone.Accent }))
                        selection: root.model.preferredUnit
                        onPicked: value => root.model.setPreferredUnit(value)
                    }
                    SquareButton {
                        objectName: "setCap"
                        kind: SquareButtonStyle.Normal
                        enabled: root.model.canSet
                        text: root.model.setTitle
                        onClicked: root.model.submitCapEntry()
                    }
                    Item { Layout.fillWidth: true }
                }
                ToneText {
                    Layout.fillWidth: true
                    text: root.model.capExplanation
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    tone: Tone.Secondary
                    font.pixelSize: Fonts.callout
                }
            }
        }
    }

    RowsPlate {
        objectName: "limitsPlate"
        Layout.fillWidth: true
        RowChrome {
            ColumnLayout {
                spacing: 6
                RowLayout {
                    Layout.fillWidth: true
                    CapLabel { text: root.model.perAppTitle }
                    Item { Layout.fillWidth: true }
                    SquareMenu {
                        id: limitMenu
                        objectName: "limitAnApp"
                        title: root.model.limitTitle
                        tone: Tone.Accent
                        Instantiator {
                            id: offers
                            model: []
                            delegate: MenuItem {
                                required property var modelData
                                text: modelData.label
                                onTriggered: root.model.addLimit(modelData.key, modelData.label)
                            }
                            onObjectAdded: (index, item) => limitMenu.popup.insertItem(index, item)
                            onObjectRemoved: (index, item) => limitMenu.popup.removeItem(item)
                        }
                        // The programs as the connection log holds them when the menu opens.
                        Connections {
                            target: limitMenu.popup
                            function onAboutToShow() { offers.model = root.model.offeredPrograms() }
                        }
                    }
                }
                ToneText {
                    objectName: "limitsExplanation"
                    Layout.fillWidth: true
                    text: root.model.limitsExplanation
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    tone: Tone.Secondary
                    font.pixelSize: Fonts.callout
                }
            }
        }
        Repeater {
            model: root.model.limits
            delegate: RowChrome {
                id: limitRow
                required property string appKey
                required property string label
                required property string rateText
                required property bool enabled
                required property string sharing
                objectName: "limit-" + label
                RowLayout {
                    spacing: 10
                    LetterTile { name: limitRow.label; size: 26 }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 1
                        ToneText {
                            Layout.fillWidth: true
                            text: limitRow.label
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            tone: Tone.Primary
                            font.pixelSize: Fonts.body
                            font.weight: Font.Medium
                        }
                        ToneText {
                            text: limitRow.rateText
                            textFormat: Text.PlainText
                            tone: Tone.Secondary
                            font.pixelSize: Fonts.caption
                        }
                        ToneText {
                            visible: limitRow.sharing.length > 0
                            Layout.fillWidth: true
                            text: limitRow.sharing
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            tone: Tone.Secondary
                            font.pixelSize: Fonts.caption
                        }
                    }
                    OnOffSwitch {
                        objectName: "limitSwitch"
                        checked: limitRow.enabled
                        label: limitRow.label
                        onToggled: on => root.model.setLimitEnabled(limitRow.appKey, on)
                    }
                    SquareButton {
                        objectName: "removeLimit"
                        kind: SquareButtonStyle.Link
                        text: root.model.removeTitle
                        onClicked: root.model.removeLimit(limitRow.appKey)
                    }
                }
            }
        }
    }

    EdgeBanner {
        objectName: "throttleMessage"
        visible: root.model.showsMessage
        Layout.fillWidth: true
        tone: Tone.AmberMark
        symbol: "exclamationmark.triangle"
        text: root.model.messageText
    }
}
