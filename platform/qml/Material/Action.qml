import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls

// Something the user can do from an action bar or a button: a Controls 2 action
// with a name, an icon from the icon set and a visibility.
Controls.Action {
    id: action

    property string name
    property string iconName
    property url iconSource: IconHelper.iconSource(iconName)
    property bool visible: true
    property string summary
    property bool hasDividerAfter: false

    text: name
    icon.source: iconSource
}
