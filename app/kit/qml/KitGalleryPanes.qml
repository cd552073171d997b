import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit

// The kit gallery's second page: the glow toolbar controls, section tabs and search field, the
// weighted columns, the module panes' counters, tiles, tags, facts, plates and banners, the plate
// table texts, the pulse chart, and the lock banners with the program verdict picker, each in its
// states. Demo and tests only: no view of the application shows it.
Rectangle {
    id: gallery
    implicitWidth: 1360
    // Fixed: the window takes its size when the view is made, before the layouts have settled.
    implicitHeight: 1240
    color: Colors.window

    property string verdictTab: "all"
    property string search: ""
    // An hour of samples, three a minute (allow, ask, deny), ending at a fixed quarter hour.
    readonly property var pulse: {
        const end = 1718000100
        const samples = []
        for (let k = 0; k < 60; ++k) {
            const start = end - (59 - k) * 60
            samples.push({ start: start, verdict: VerdictStyle.Allow, count: (k * 7) % 9 + (k > 40 ? 4 : 0) })
            samples.push({ start: start, verdict: VerdictStyle.Ask, count: k % 13 === 0 ? 2 : 0 })
            samples.push({ start: start, verdict: VerdictStyle.Deny, count: k % 6 === 0 ? 3 : 0 })
        }
        return samples
    }

    component Caption: Text {
        textFormat: Text.PlainText
        color: Colors.secondaryText
        font.pixelSize: Fonts.caption
    }
    component Card: HairlineBox {
        required property string title
        padding: 14
        fill: false
        raised: false
        Column {
            spacing: 4
            PlateHeading { title: parent.parent.parent.title }
            Caption { text: "a card of the row" }
        }
    }

    ColumnLayout {
        x: 20
        y: 20
        width: 640
        spacing: 14

        CapLabel { text: "Glow controls" }
        GridLayout {
            columns: 5
            columnSpacing: 0
            rowSpacing: 8
            Caption { text: "off"; Layout.rightMargin: 16 }
            GlowButton { objectName: "galleryGlowSteel"; tone: Tone.Accent; isOn: false; metrics: GlowChromeStyle.Toolbar; text: "Pause" }
            GlowButton { tone: Tone.AmberMark; isOn: false; metrics: GlowChromeStyle.Toolbar; text: "Ask"; symbol: "exclamationmark.triangle" }
            GlowButton { tone: Tone.Red; isOn: false; metrics: GlowChromeStyle.Toolbar; text: "Denied" }
            GlowChrome { tone: Tone.Accent; isOn: false; metrics: GlowChromeStyle.Toolbar; text: "Columns"; symbol: "chevron.down" }
            Caption { text: "on"; Layout.rightMargin: 16 }
            GlowButton { tone: Tone.Accent; isOn: true; metrics: GlowChromeStyle.Toolbar; text: "Pause" }
            GlowButton { tone: Tone.AmberMark; isOn: true; metrics: GlowChromeStyle.Toolbar; text: "Ask"; symbol: "exclamationmark.triangle" }
            GlowButton { tone: Tone.Red; isOn: true; metrics: GlowChromeStyle.Toolbar; text: "Denied" }
            GlowChrome { tone: Tone.Accent; isOn: true; metrics: GlowChromeStyle.Toolbar; text: "Columns"; symbol: "chevron.down" }
        }
        Caption { text: "section tabs, then a toolbar row in a brand toolbar" }
        SectionTabs {
            objectName: "gallerySectionTabs"
            items: ["all", "allow", "ask", "deny"]
            selection: gallery.verdictTab
            title: item => ({ all: "All", allow: "Allowed", ask: "Asked", deny: "Denied" })[item]
            onPicked: item => gallery.verdictTab = item
        }
        BrandToolbar {
            SectionTabs {
                items: ["Resolver", "Query Log", "Hosts"]
                selection: "Query Log"
                metrics: GlowChromeStyle.Toolbar
            }
            GlowGroupGap {}
            GlowButton { tone: Tone.Accent; isOn: false; metrics: GlowChromeStyle.Toolbar; text: "Pause" }
            GlowDivider {}
            GlowButton { tone: Tone.Red; isOn: true; metrics: GlowChromeStyle.Toolbar; text: "Denied" }
        }
        BrandToolbar {
            ToolbarSearchField { objectName: "gallerySearch"; text: gallery.search; prompt: "App, host, address, id, port"; onEdited: value => gallery.search = value }
            ToolbarSearchField { text: "example.com"; prompt: "App name or identifier" }
            ToolbarSearchField { text: "a search text far longer than its field"; prompt: "App, host, identifier"; fieldWidth: 140 }
        }

        CapLabel { text: "Weighted columns" }
        Caption { text: "weights 2 : 1 at 640 (side by side), then 2 : 1 : 1 with a least width too wide (stacked)" }
        WeightedColumns {
            objectName: "galleryColumnsWide"
            Layout.fillWidth: true
            weights: [2, 1]
            spacing: 18
            minColumnWidth: 180
            Card { title: "Map" }
            Card { title: "Top traffic" }
        }
        WeightedColumns {
            objectName: "galleryColumnsStacked"
            Layout.preferredWidth: 400
            weights: [2]
            spacing: 18
            minColumnWidth: 180
            Card { title: "First" }
            Card { title: "Second" }
            Card { title: "Third" }
        }

        CapLabel { text: "Pulse chart" }
        SectionTitle { title: "Pulse"; detail: "last hour" }
        PulseChart { objectName: "galleryPulse"; Layout.fillWidth: true; samples: gallery.pulse; chartHeight: 56 }
        Caption { text: "with its time axis; and no samples" }
        PulseChart { Layout.fillWidth: true; samples: gallery.pulse; chartHeight: 80; showsAxis: true }
        PulseChart { Layout.fillWidth: true; samples: []; chartHeight: 24 }

        CapLabel { text: "Lock banners and the program verdict picker" }
        NetworkLockBanner { objectName: "galleryLockBanner"; Layout.fillWidth: true; model: GalleryModelLink { networkLock: true; travelMode: true } }
        NetworkLockBanner { Layout.fillWidth: true; model: GalleryModelLink { travelMode: true } }
        NetworkLockBanner { Layout.fillWidth: true; model: GalleryModelLink { updateLocked: true } }
        NetworkLockBanner { Layout.fillWidth: true; model: GalleryModelLink { updateLocked: true; restartPending: true; networkLock: true } }
        RowLayout {
            spacing: 14
            GalleryModelLink { id: pickerLink; Component.onCompleted: decide("com.example.mail", VerdictStyle.Deny) }
            AppVerdictPicker { model: pickerLink; identity: ({ signingIdentifier: "com.example.browser", path: "/usr/bin/browser" }) }
            AppVerdictPicker { model: pickerLink; identity: ({ signingIdentifier: "com.example.mail", path: "/usr/bin/mail" }); simple: true }
        }
    }

    ColumnLayout {
        x: 700
        y: 20
        width: 640
        spacing: 14

        CapLabel { text: "Counter strips" }
        CounterStrip {
            objectName: "galleryCounters"
            Layout.fillWidth: true
            CounterCell { cellId: "all"; value: "12"; title: "Listening"; detail: "ports open"; tone: Tone.Primary; selected: true; actionable: true }
            CounterCell { cellId: "blocked"; value: "3"; title: "Blocked"; detail: "by you"; tone: Tone.Red; actionable: true }
            CounterCell { cellId: "exposed"; value: "1,234,567"; title: "Reachable from the network"; detail: "on every interface"; tone: Tone.Amber }
        }
        CounterStrip {
            Layout.preferredWidth: 240
            CounterCell { cellId: "one"; value: "0 B"; title: "Used this month"; detail: "no budget"; tone: Tone.Accent }
        }

        CapLabel { text: "Letter tiles, status dots and outlined tags" }
        RowLayout {
            spacing: 10
            LetterTile { name: "firefox"; size: 28 }
            LetterTile { name: "écran"; size: 28 }
            LetterTile { name: "ßeta"; size: 28 }
            LetterTile { name: ""; size: 20 }
            StatusDot { tone: Tone.Accent; size: 8 }
            StatusDot { tone: Tone.Red; size: 8 }
            StatusDot { tone: Tone.Quaternary; size: 8 }
            OutlineTag { title: "TCP"; tone: Tone.Accent }
            OutlineTag { title: "Blocked"; tone: Tone.Red }
            OutlineTag { title: "3 ports"; tone: Tone.Amber; quiet: true }
        }

        CapLabel { text: "Fact grid" }
        FactGrid {
            objectName: "galleryFacts"
            Layout.fillWidth: true
            facts: [
                { label: "Database", value: "GeoLite2 City" },
                { label: "Updated", value: "3 days ago" },
                { label: "Path", value: "/home/user/.local/share/corvane/group/geoip/GeoLite2-City.mmdb, a long value that wraps within its column" }
            ]
        }

        CapLabel { text: "Rows plates, row chrome and plate table texts" }
        RowLayout {
            spacing: 14
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 300
                spacing: 6
                PlateCaption { text: "Devices on this network" }
                RowsPlate {
                    objectName: "galleryPlate"
                    Layout.fillWidth: true
                    RowChrome {
                        RowLayout {
                            PlateHeaderText { text: "Name" }
                            PlateHeaderText { text: "Address"; alignment: Qt.AlignRight; Layout.fillWidth: false; Layout.preferredWidth: 110 }
                        }
                    }
                    RowChrome {
                        RowLayout {
                            Text { text: "printer.local"; textFormat: Text.PlainText; color: Colors.text; font.pixelSize: Fonts.body; Layout.fillWidth: true }
                            PlateTag { text: "NEW"; tone: Tone.Amber }
                            Text { text: "192.168.1.20"; textFormat: Text.PlainText; color: Colors.secondaryText; font.pixelSize: Fonts.body }
                        }
                    }
                    Repeater {
                        model: ["nas.local", "phone"]
                        delegate: RowChrome {
                            id: deviceRow
                            required property string modelData
                            Text { text: deviceRow.modelData; textFormat: Text.PlainText; color: Colors.text; font.pixelSize: Fonts.body }
                        }
                    }
                }
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 300
                spacing: 6
                PlateCaption { text: "With an edge; one row; empty" }
                RowsPlate {
                    Layout.fillWidth: true
                    edgeTone: Tone.Red
                    RowChrome { Text { text: "Kill switch engaged"; textFormat: Text.PlainText; color: Colors.text; font.pixelSize: Fonts.body } }
                }
                RowsPlate {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 20
                    Repeater { model: [] ; delegate: RowChrome {} }
                }
                Row {
                    // Placed at once: the window may take its size from this before the first frame.
                    Component.onCompleted: forceLayout()
                    spacing: 6
                    Repeater {
                        model: ["plateAmber", "plateAmberTint", "plateAccentTint", "plateRedTint", "plateLine"]
                        delegate: Column {
                            required property string modelData
                            spacing: 2
                            Rectangle { width: 54; height: 16; color: Colors[parent.modelData]; border.width: 1; border.color: Colors.separator }
                            Caption { text: parent.modelData.replace("plate", ""); font.pixelSize: Fonts.micro }
                        }
                    }
                }
            }
        }

        CapLabel { text: "Edge banners" }
        EdgeBanner { Layout.fillWidth: true; tone: Tone.AmberMark; symbol: "exclamationmark.triangle"; text: "The budget for this month is nearly used." }
        EdgeBanner {
            objectName: "galleryBannerDeny"
            Layout.fillWidth: true
            tone: Tone.Red
            symbol: "exclamationmark.triangle"
            text: "The helper is not running, so throttling is off. A long sentence wraps onto a second line and the banner grows while its button stays centred."
            SquareButton { text: "Start Helper"; kind: SquareButtonStyle.Normal }
        }
        EdgeBanner { Layout.fillWidth: true; tone: Tone.Secondary; symbol: "info.circle"; text: "No listeners yet." }
        EdgeBanner {
            Layout.fillWidth: true
            tone: Tone.Accent
            symbol: "info.circle"
            text: "A new database is ready."
            SquareButton { text: "Install"; kind: SquareButtonStyle.Primary }
        }
    }
}
