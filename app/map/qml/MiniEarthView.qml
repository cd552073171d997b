import QtQuick
import QtQuick3D
import Corvane.Kit
import Corvane.Map

// The Mini Earth: draws the scene its stage item holds (the relief globe, the arcs, marks and ring
// that turn with it, the still base, stars and halo) and, where there is no 3D, the stage's
// sentence instead. The stage draws the labels of the marks facing the camera over it.
MiniEarthStage {
    id: stage
    Accessible.role: Accessible.Graphic
    Accessible.name: stage.accessibleName
    Accessible.description: stage.accessibleValue

    component Plain: CustomMaterial {
        property vector4d tint: Qt.vector4d(1, 1, 1, 1)
        shadingMode: CustomMaterial.Unshaded
        cullMode: Material.NoCulling
        vertexShader: "shaders/plain.vert"
        fragmentShader: "shaders/plain.frag"
    }
    component Added: CustomMaterial {
        property real clock: stage.shaderTime
        property vector4d allow: stage.verdictColours[0]
        property vector4d ask: stage.verdictColours[1]
        property vector4d deny: stage.verdictColours[2]
        property vector4d home: stage.verdictColours[3]
        shadingMode: CustomMaterial.Unshaded
        cullMode: Material.NoCulling
        sourceBlend: CustomMaterial.One
        destinationBlend: CustomMaterial.One
    }
    function tint(c, alpha) { return Qt.vector4d(c.r, c.g, c.b, alpha) }

    // Without 3D graphics (the software scene graph) there is no 3D view at all: only the sentence.
    Loader {
        anchors.fill: parent
        active: stage.threeD && !stage.failed
        sourceComponent: view
    }

    Component {
        id: view
    View3D {
        environment: SceneEnvironment {
            objectName: "miniEarthEnvironment"
            backgroundMode: SceneEnvironment.Color
            clearColor: stage.background
            antialiasingMode: stage.softwareRasteriser ? SceneEnvironment.NoAA : SceneEnvironment.MSAA
            antialiasingQuality: SceneEnvironment.High
            tonemapMode: SceneEnvironment.TonemapModeNone
        }

        PerspectiveCamera {
            position: stage.cameraPosition
            rotation: stage.cameraRotation
            fieldOfView: 30
            clipNear: 0.1
            clipFar: 100
        }

        CustomMaterial {
            id: planetMaterial
            property real clock: stage.shaderTime
            property vector4d c0: stage.palette[0]
            property vector4d c1: stage.palette[1]
            property vector4d c2: stage.palette[2]
            property vector4d c3: stage.palette[3]
            property vector4d c4: stage.palette[4]
            property vector4d c5: stage.palette[5]
            property vector4d c6: stage.palette[6]
            property vector4d c7: stage.palette[7]
            shadingMode: CustomMaterial.Unshaded
            cullMode: Material.NoCulling
            vertexShader: "shaders/planet.vert"
            fragmentShader: "shaders/planet.frag"
        }

        Node {
            rotation: stage.pitchRotation
            Node {
                rotation: stage.yawRotation
                Model {
                    visible: stage.ready && !stage.wire
                    geometry: stage.planetGeometry
                    materials: [planetMaterial]
                }
                Model {
                    visible: stage.ready && stage.wire
                    geometry: stage.wireGeometry
                    materials: [planetMaterial]
                }
                Model {
                    objectName: "miniEarthCore"
                    // Behind the wire only: the solid relief hides it whole.
                    visible: stage.ready && stage.wire
                    source: "#Sphere"
                    scale: Qt.vector3d(0.992 / 50, 0.992 / 50, 0.992 / 50)
                    materials: Plain { tint: stage.tint(stage.coreColour, 1) }
                }
                Model {
                    visible: stage.hasTrails
                    geometry: stage.coreTrails
                    materials: Added { vertexShader: "shaders/trail.vert"; fragmentShader: "shaders/trail.frag" }
                }
                Model {
                    objectName: "miniEarthHalo"
                    visible: stage.hasTrails
                    geometry: stage.haloTrails
                    materials: Added { vertexShader: "shaders/trail.vert"; fragmentShader: "shaders/trail.frag" }
                }
                Model {
                    visible: stage.hasRing
                    geometry: stage.pillars
                    materials: Added { vertexShader: "shaders/marks.vert"; fragmentShader: "shaders/marks.frag" }
                }
                Model {
                    visible: stage.hasRing
                    geometry: stage.caps
                    materials: CustomMaterial {
                        property vector4d allow: stage.verdictColours[0]
                        property vector4d ask: stage.verdictColours[1]
                        property vector4d deny: stage.verdictColours[2]
                        property vector4d home: stage.verdictColours[3]
                        shadingMode: CustomMaterial.Unshaded
                        cullMode: Material.NoCulling
                        vertexShader: "shaders/marks.vert"
                        fragmentShader: "shaders/marks.frag"
                    }
                }
                Model {
                    visible: stage.hasRing
                    geometry: stage.ring
                    position: stage.ringPosition
                    rotation: stage.ringRotation
                    scale: Qt.vector3d(stage.ringScale, stage.ringScale, stage.ringScale)
                    materials: Plain {
                        tint: Qt.vector4d(0.9, 0.91, 0.92, stage.ringOpacity)
                        sourceBlend: CustomMaterial.One
                        destinationBlend: CustomMaterial.OneMinusSrcAlpha
                    }
                }
            }
        }

        Node {
            visible: stage.ready
            position: Qt.vector3d(0, -1.36, 0)
            Plain {
                id: baseMaterial
                tint: stage.tint(stage.baseColour, 0.4)
                sourceBlend: CustomMaterial.One
                destinationBlend: CustomMaterial.OneMinusSrcAlpha
            }
            Model { geometry: stage.baseRings; materials: [baseMaterial] }
            Model { geometry: stage.ticks; rotation: stage.tickRotation; materials: [baseMaterial] }
        }

        Model {
            geometry: stage.stars
            materials: Plain {
                tint: Qt.vector4d(138 / 255, 160 / 255, 184 / 255, 0.45)
                sourceBlend: CustomMaterial.One
                destinationBlend: CustomMaterial.OneMinusSrcAlpha
            }
        }

        Model {
            objectName: "miniEarthGlow"
            visible: stage.ready
            source: "#Sphere"
            scale: Qt.vector3d(1.22 / 50, 1.22 / 50, 1.22 / 50)
            materials: CustomMaterial {
                property vector4d glow: stage.glowColour
                shadingMode: CustomMaterial.Unshaded
                cullMode: Material.FrontFaceCulling
                sourceBlend: CustomMaterial.One
                destinationBlend: CustomMaterial.One
                vertexShader: "shaders/glow.vert"
                fragmentShader: "shaders/glow.frag"
            }
        }
    }

    }

    ToneText {
        objectName: "miniEarthMessage"
        visible: stage.failed || !stage.threeD
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: stage.message
        textFormat: Text.PlainText
        tone: Tone.MapTextSecondary
        font.pixelSize: Fonts.callout
    }
}
