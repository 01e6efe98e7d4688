import QtQuick 2.12
import QtQuick.Layouts 1.12
import Material 0.3

// A two-line row: text and a secondary line (`subText`), with the same side
// items as Standard. `content` replaces the two lines.
BaseListItem {
    id: listItem

    property alias text: __label.text
    property alias subText: __subLabel.text
    property alias valueText: __valueLabel.text
    property alias itemLabel: __label
    property alias itemSubLabel: __subLabel
    property alias itemValueLabel: __valueLabel
    property int maximumLineCount: 2
    property string iconName
    property url iconSource: IconHelper.iconSource(iconName)
    property alias action: __actionHolder.data
    property alias content: __contentHolder.data
    property alias secondaryItem: __secondaryHolder.data

    implicitHeight: maximumLineCount <= 2 ? Units.dp(72) : Units.dp(88)

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: listItem.margins
        anchors.rightMargin: listItem.margins
        spacing: Units.dp(16)

        Item {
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

            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                spacing: Units.dp(2)
                visible: __contentHolder.children.length === 0

                Label {
                    id: __label
                    width: parent.width
                    style: "subheading"
                    color: listItem.textColor
                    elide: Text.ElideRight
                }
                Label {
                    id: __subLabel
                    width: parent.width
                    visible: text !== ""
                    color: Theme.light.subTextColor
                    elide: Text.ElideRight
                    wrapMode: Text.WordWrap
                    maximumLineCount: Math.max(1, listItem.maximumLineCount - 1)
                }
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
