import QtQuick
import Corvane.Onboarding

// The first step: install the corvane package (or open the installed copy), and the state of the
// filter's service while it comes up.
StepBody {
    objectName: "installStep"
}
