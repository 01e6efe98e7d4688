import QtQuick 2.12
import QtQuick.Layouts 1.12
import Material 0.3

// A one-line row: an icon or `action` item at the left, the text (or a `content`
// item in its place), an optional value text and a `secondaryItem` at the right.
BaseListItem {
    id: listItem

    property alias text: __label.text
    property alias valueText: __valueLabel.text
    property alias itemLabel: __label
    property alias itemValueLabel: __valueLabel
    property string iconName
    property url iconSource: IconHelper.iconSource(iconName)
    property alias action: __actionHolder.data
    property alias content: __contentHolder.data
    property alias secondaryItem: __secondaryHolder.data

    implicitHeight: Units.dp(48)

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: listItem.margins
        anchors.rightMargin: listItem.margins
        spacing: Units.dp(16)

        Item {
            id: __actionArea
            Layout.preferredWidth: Units.dp(40)
            Layout.fillHeight: true
            visible: __actionHolder.children.length > 0 || listItem.iconSource.toString() !== ""

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                visible: __actionHolder.children.length === 0
                source: listItem.iconSource
                color: listItem.iconColor
            }
            Item {
                id: __actionHolder
                anchors.fill: parent
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Label {
                id: __label
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                visible: __contentHolder.children.length === 0
                style: "subheading"
                color: listItem.textColor
                elide: Text.ElideRight
            }
            Item {
                id: __contentHolder
                anchors.fill: parent
            }
        }

        Label {
            id: __valueLabel
            visible: text !== ""
            color: Theme.light.subTextColor
            Layout.alignment: Qt.AlignVCenter
        }

        Item {
            id: __secondaryHolder
            Layout.fillHeight: true
            Layout.preferredWidth: childrenRect.width
            visible: children.length > 0
        }
    }
}
