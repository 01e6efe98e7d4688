import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
// The impl module is registered by the Controls plugin, loaded by the import above.
import QtQuick.Controls.impl 2.12 as ControlsImpl

// A tinted icon from the program's icon set ("group/name") or any SVG address.
Item {
    id: icon

    property string name
    property url source: IconHelper.iconSource(name)
    property color color: Theme.light.iconColor
    property real size: Units.dp(24)
    readonly property bool valid: image.status === Image.Ready

    implicitWidth: size
    implicitHeight: size

    ControlsImpl.ColorImage {
        id: image
        anchors.fill: parent
        source: icon.source
        color: icon.color
        sourceSize.width: width
        sourceSize.height: height
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
}
