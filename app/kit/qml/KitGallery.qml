import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit

// Every control of the kit in each of its states, for the screenshot command and the demo: the
// brand colours, hairline boxes, flat segmented controls, captions, well fields, square buttons
// and menus. Demo and tests only: no view of the application shows it.
Rectangle {
    id: gallery
    implicitWidth: 1360
    // Fixed: the window takes its size when the view is made, before the layouts have settled.
    implicitHeight: 1330
    color: Colors.window

    readonly property var swatches: ["brandAccent", "brandAccentDeep", "brandAmber", "brandRed", "brandBackground",
        "brandSurface", "brandRaisedSurface", "brandWell", "brandElevated", "brandHairline", "brandSheen",
        "brandSelection", "brandSecondaryText", "plateHairline", "boxOutline", "text", "secondaryText",
        "tertiaryText", "quaternaryText"]
    readonly property var verdicts: [
        { value: "allow", title: "Allow", tone: Tone.Accent },
        { value: "ask", title: "Ask", tone: Tone.AmberMark },
        { value: "deny", title: "Deny", tone: Tone.Red }
    ]
    property string scope: "once"

    component Caption: Text {
        textFormat: Text.PlainText
        color: Colors.secondaryText
        font.pixelSize: Fonts.caption
    }

    ColumnLayout {
        id: column
        x: 20
        y: 20
        width: 760
        spacing: 14

        CapLabel { text: "Brand colours" }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: gallery.swatches
                delegate: Column {
                    required property string modelData
                    width: 112
                    spacing: 3
                    Rectangle {
                        width: 112
                        height: 28
                        color: Colors[parent.modelData]
                        border.width: 1
                        border.color: Colors.separator
                    }
                    Caption {
                        width: 112
                        text: parent.modelData
                        elide: Text.ElideRight
                    }
                }
            }
        }

        CapLabel { text: "Hairline boxes" }
        RowLayout {
            spacing: 12
            HairlineBox {
                objectName: "galleryBoxPlain"
                padding: 14; fill: false; raised: false
                Caption { text: "padding 14, not raised" }
            }
            HairlineBox {
                padding: 14; fill: false; raised: true
                Caption { text: "padding 14, raised" }
            }
            HairlineBox {
                padding: 0; fill: false; raised: false
                Caption { text: "padding 0" }
            }
            HairlineBox {
                Layout.preferredWidth: 220
                Layout.preferredHeight: 52
                padding: 8; fill: true; raised: true
                Rectangle { color: Colors.brandSelection; Caption { anchors.centerIn: parent; text: "fill: content takes the box" } }
            }
        }

        CapLabel { text: "Flat segmented control" }
        GridLayout {
            columns: 2
            columnSpacing: 16
            rowSpacing: 8
            Caption { text: "second chosen" }
            FlatSegmented {
                label: "Scope"
                options: [{ value: "once", title: "Once", tone: Tone.Accent },
                          { value: "restart", title: "Until Restart", tone: Tone.Accent },
                          { value: "forever", title: "Forever", tone: Tone.Accent }]
                selection: "restart"
            }
            Caption { text: "tinted, each verdict" }
            Row {
                // Placed at once: the window may take its size from this before the first frame.
                Component.onCompleted: forceLayout()
                spacing: 8
                Repeater {
                    model: ["allow", "ask", "deny"]
                    delegate: FlatSegmented {
                        required property string modelData
                        label: "Verdict"
                        options: gallery.verdicts
                        selection: modelData
                        tinted: true
                    }
                }
            }
            Caption { text: "large, untinted" }
            FlatSegmented {
                label: "Verdict"
                options: gallery.verdicts
                selection: "deny"
                large: true
            }
            Caption { text: "one option; none chosen" }
            RowLayout {
                spacing: 8
                FlatSegmented {
                    label: "Mode"
                    options: [{ value: 1, title: "On", tone: Tone.Accent }]
                    selection: 1
                }
                FlatSegmented {
                    label: "Verdict"
                    options: gallery.verdicts
                    selection: "nothing"
                }
            }
            Caption { text: "stretched to 420" }
            FlatSegmented {
                Layout.preferredWidth: 420
                label: "Scope"
                options: [{ value: "a", title: "A", tone: Tone.Accent },
                          { value: "b", title: "B", tone: Tone.Accent }]
                selection: "a"
            }
        }

        CapLabel { text: "Well fields" }
        RowLayout {
            spacing: 12
            ColumnLayout {
                spacing: 4
                CapLabel { text: "Host" }
                WellField { label: "Host"; text: ""; prompt: "example.com" }
            }
            ColumnLayout {
                spacing: 4
                CapLabel { text: "Port" }
                WellField { label: "Port"; text: "443"; prompt: "any"; mono: true }
            }
            ColumnLayout {
                spacing: 4
                CapLabel { text: "Path" }
                WellField { label: "Path"; text: "/usr/bin/curl"; prompt: "path"; mono: true }
            }
        }

        CapLabel { text: "Square buttons and menus" }
        GridLayout {
            columns: 6
            columnSpacing: 10
            rowSpacing: 8
            Caption { text: "enabled" }
            SquareButton { text: "Install"; kind: SquareButtonStyle.Normal }
            SquareButton { text: "Turn On"; kind: SquareButtonStyle.Primary }
            SquareButton { text: "Remove"; kind: SquareButtonStyle.Destructive }
            SquareButton { text: "Show Details"; kind: SquareButtonStyle.Link }
            SquareButton { text: "Resume"; kind: SquareButtonStyle.Amber }
            Caption { text: "disabled" }
            SquareButton { text: "Install"; kind: SquareButtonStyle.Normal; enabled: false }
            SquareButton { text: "Turn On"; kind: SquareButtonStyle.Primary; enabled: false }
            SquareButton { text: "Remove"; kind: SquareButtonStyle.Destructive; enabled: false }
            SquareButton { text: "Show Details"; kind: SquareButtonStyle.Link; enabled: false }
            SquareButton { text: "Resume"; kind: SquareButtonStyle.Amber; enabled: false }
            Caption { text: "cut to one line" }
            SquareButton {
                Layout.preferredWidth: 110
                text: "A label far longer than its button"
                kind: SquareButtonStyle.Normal
            }
            Caption { text: "menus" }
            SquareMenu {
                title: "Every Month"
                tone: Tone.Primary
                MenuItem { text: "Every Month" }
                MenuItem { text: "Every Week" }
            }
            SquareMenu {
                title: "Block Port"
                tone: Tone.Accent
                MenuItem { text: "TCP" }
            }
            Item { Layout.fillWidth: true }
        }

        SectionTitle { title: "Verdict tallies, tags and sparklines"; detail: "last hour" }
        RowLayout {
            spacing: 8
            VerdictTag { verdict: VerdictStyle.Allow }
            VerdictTag { verdict: VerdictStyle.Deny }
            VerdictTag { verdict: VerdictStyle.Ask }
            VerdictTag { verdict: VerdictStyle.Deny; title: "Blocked by profile" }
        }
        GridLayout {
            columns: 4
            columnSpacing: 16
            rowSpacing: 6
            Caption { text: "none" }
            VerdictShareBar { Layout.preferredWidth: 160; tally: ({ allowed: 0, denied: 0, asked: 0 }); barHeight: 6 }
            Caption { text: "only denied" }
            VerdictShareBar { Layout.preferredWidth: 160; tally: ({ allowed: 0, denied: 5, asked: 0 }); barHeight: 6 }
            Caption { text: "mixed" }
            VerdictShareBar { Layout.preferredWidth: 160; tally: ({ allowed: 60, denied: 25, asked: 15 }); barHeight: 6 }
            Caption { text: "a tiny share" }
            VerdictShareBar { Layout.preferredWidth: 160; tally: ({ allowed: 999, denied: 1, asked: 0 }); barHeight: 6 }
            Caption { text: "quiet hour" }
            Sparkline { buckets: Array.from({ length: 30 }, () => ({ allowed: 0, denied: 0 })) }
            Caption { text: "busy hour" }
            Sparkline {
                buckets: Array.from({ length: 30 }, (_, i) => ({ allowed: (i * 7) % 11, denied: i % 6 === 0 ? 3 : 0 }))
            }
            Caption { text: "one connection" }
            Sparkline { buckets: Array.from({ length: 30 }, (_, i) => ({ allowed: i === 20 ? 1 : 0, denied: 0 })) }
            Caption { text: "no columns" }
            Sparkline { buckets: [] }
        }
        Hairline { Layout.fillWidth: true }
    }

    ColumnLayout {
        x: 820
        y: 20
        width: 520
        spacing: 14

        CapLabel { text: "Settings groups and rows" }
        SettingsGroup {
            objectName: "gallerySettings"
            title: "Filter"
            footer: "Changes apply to new connections at once; connections already open keep their verdict until they close."
            SettingsSwitchRow { title: "Filter connections"; help: ""; isOn: true; tone: Tone.Accent }
            SettingsSwitchRow {
                title: "Ask for new programs"
                help: "When no rule decides, Corvane holds the connection and asks. A long help line wraps within its width and the row grows."
                isOn: false
                tone: Tone.Accent
                large: true
            }
            SettingsRow {
                label: "Default verdict"
                help: ""
                FlatSegmented { label: "Default verdict"; options: gallery.verdicts; selection: "ask"; tinted: true }
            }
            SettingsRow {
                label: "Rules"
                help: "Export or remove every rule."
                SquareButton { text: "Export"; kind: SquareButtonStyle.Normal }
                SquareButton { text: "Remove All"; kind: SquareButtonStyle.Destructive }
            }
        }
        SettingsGroup {
            title: ""
            footer: ""
            SettingsRow { label: "One row, no title, no footer"; help: ""; KeyCap { text: "⌘ ," } }
        }

        CapLabel { text: "Wide buttons" }
        GridLayout {
            columns: 3
            columnSpacing: 10
            rowSpacing: 8
            WideButton { text: "Not Now"; kind: WideButtonStyle.Normal }
            WideButton { text: "Allow"; kind: WideButtonStyle.Primary }
            WideButton { text: "Block"; kind: WideButtonStyle.Destructive }
            WideButton { text: "Not Now"; kind: WideButtonStyle.Normal; enabled: false }
            WideButton { text: "Allow"; kind: WideButtonStyle.Primary; enabled: false }
            WideButton { text: "Block"; kind: WideButtonStyle.Destructive; enabled: false }
        }

        CapLabel { text: "Key caps, badges and outcome boxes" }
        RowLayout {
            spacing: 10
            KeyCap { text: "⌘ Q" }
            KeyCap { text: "⌥ ⌘ R"; tone: Tone.Red }
            SquareBadge { symbol: "checkmark"; tone: Tone.Accent; size: 28; glyph: 16 }
            SquareBadge { symbol: "exclamationmark.triangle"; tone: Tone.AmberMark; size: 36; glyph: 22 }
        }
        OutcomeBox {
            Layout.fillWidth: true
            text: "No rule matches: the default verdict, Ask, decides this connection."
        }
        OutcomeBox {
            Layout.fillWidth: true
            text: "Two rules match; the more specific one, for the host and port, wins."
            edgeTone: Tone.AmberMark
        }
    
        CapLabel { text: "Filter errors and status texts" }
        OutcomeBox {
            objectName: "galleryAdvice"
            Layout.fillWidth: true
            text: "The filter reported a problem: Activating the filter needs an administrator's approval.\n"
                  + KitTexts.systemExtensionAdvice(13)
            edgeTone: Tone.Red
        }
        GridLayout {
            columns: 2
            columnSpacing: 16
            rowSpacing: 4
            Caption { text: "set-up, 1 of 4" }
            Text { objectName: "gallerySetup"; text: KitTexts.setupProgress(1); textFormat: Text.PlainText; color: Colors.text; font.pixelSize: Fonts.body }
            Caption { text: "download" }
            Text { text: KitTexts.downloadProgress(12345678, 45600000); textFormat: Text.PlainText; color: Colors.text; font.pixelSize: Fonts.body }
            Caption { text: "re-ask, simple and geek" }
            Text { text: KitTexts.reask(true, 300) + "  " + KitTexts.reask(false, 45); textFormat: Text.PlainText; color: Colors.text; font.pixelSize: Fonts.body }
            Caption { text: "durations, percent" }
            Text { text: KitTexts.longDuration(90) + ", " + KitTexts.shortDuration(59.4) + ", " + KitTexts.percent(0.999); textFormat: Text.PlainText; color: Colors.text; font.pixelSize: Fonts.body }
            Caption { text: "settings link" }
            SquareButton {
                objectName: "galleryOpenSettings"
                text: "Open Settings"
                kind: SquareButtonStyle.Link
                onClicked: SystemSettings.open(SystemSettings.Notifications)
            }
        }
    }

    component GalleryLead: Column {
        spacing: 2
        CapLabel { text: "Protection" }
        Text { text: "On"; textFormat: Text.PlainText; color: Colors.text; font.pixelSize: Fonts.hero; font.weight: Font.Medium }
        Text { text: "Filtering every program"; textFormat: Text.PlainText; color: Colors.secondaryText; font.pixelSize: Fonts.caption }
    }

    ColumnLayout {
        x: 20
        y: 960
        width: gallery.width - 40
        spacing: 12

        CapLabel { text: "Instrument strips, headings, state edges and tint tags" }
        InstrumentStrip {
            objectName: "galleryStripWide"
            Layout.fillWidth: true
            leadWidth: 200
            cellMinWidth: 110
            lead: GalleryLead { padding: 13; leftPadding: 14 }
            InstrumentCell { title: "Connections"; value: "1,284"; tone: Tone.Primary; detail: "in the log" }
            InstrumentCell { title: "Allowed"; value: "1,102"; tone: Tone.Accent; share: ({ allowed: 1102, denied: 140, asked: 42 }) }
            InstrumentCell { title: "Denied"; value: "140"; tone: Tone.Red }
            InstrumentCell { title: "Asked"; value: "42"; tone: Tone.Amber; detail: "3 waiting" }
            InstrumentCell { title: "Default"; value: "Ask"; tone: Tone.Amber }
        }
        RowLayout {
            spacing: 20
            InstrumentStrip {
                objectName: "galleryStripNarrow"
                Layout.preferredWidth: 420
                Layout.alignment: Qt.AlignTop
                leadWidth: 200
                cellMinWidth: 110
                lead: GalleryLead { padding: 13; leftPadding: 14 }
                InstrumentCell { title: "Rules"; value: "38"; tone: Tone.Primary }
                InstrumentCell { title: "A long figure"; value: "12,345,678,901"; tone: Tone.Accent }
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                spacing: 10
                PlateHeading { title: "Top programs"; detail: "last hour" }
                PlateHeading { title: "Without detail" }
                RowLayout {
                    spacing: 8
                    TintTag { title: "LIVE"; inkTone: Tone.Accent; tintTone: Tone.AccentTint }
                    TintTag { title: "PAUSED"; inkTone: Tone.Amber; tintTone: Tone.AmberTint }
                }
            }
            Item {
                Layout.alignment: Qt.AlignTop
                implicitWidth: edgedCard.implicitWidth
                implicitHeight: edgedCard.implicitHeight
                HairlineBox {
                    id: edgedCard
                    padding: 14
                    fill: false
                    raised: false
                    Caption { text: "A card with a red state edge" }
                }
                StateEdge { objectName: "galleryStateEdge"; tone: Tone.Red }
            }
        }
        CapLabel { text: "Verdict controls" }
        RowLayout {
            spacing: 14
            VerdictSegments { label: "Verdict"; selection: VerdictStyle.Deny; order: [VerdictStyle.Allow, VerdictStyle.Ask, VerdictStyle.Deny] }
            VerdictSegments { label: "Verdict"; selection: VerdictStyle.Deny; order: [VerdictStyle.Allow, VerdictStyle.Deny]; simpleWords: true }
            VerdictSegments { label: "Verdict"; selection: VerdictStyle.Allow; order: [VerdictStyle.Allow, VerdictStyle.Ask, VerdictStyle.Deny]; large: true }
            VerdictSquare { verdict: VerdictStyle.Allow; size: 12 }
            VerdictSquare { verdict: VerdictStyle.Deny; size: 12 }
            VerdictSquare { verdict: VerdictStyle.Ask; size: 12 }
            VerdictSquare { verdict: -1; size: 12 }
            VerdictChip { verdict: VerdictStyle.Allow }
            VerdictChip { verdict: VerdictStyle.Deny; title: "Blocked by profile" }
            VerdictChip { verdict: VerdictStyle.Ask }
            VerdictChipSwitch { verdict: VerdictStyle.Ask }
            VerdictChipSwitch { verdict: VerdictStyle.Deny; hovered: VerdictStyle.Allow }
            VerdictMark { verdict: VerdictStyle.Allow; size: 16 }
            VerdictMark { verdict: VerdictStyle.Deny; size: 16 }
            VerdictMark { verdict: VerdictStyle.Ask; size: 16 }
        }
    }
}
