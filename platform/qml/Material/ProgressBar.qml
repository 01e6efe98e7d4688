import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import QtQuick.Controls.Material 2.12

// A linear progress bar from `minimumValue` to `maximumValue` in `color`.
Controls.ProgressBar {
    property color color: Theme.primaryColor
    property real minimumValue: 0
    property real maximumValue: 1

    from: minimumValue
    to: maximumValue
    Material.accent: color
}
