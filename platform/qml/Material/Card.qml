import QtQuick 2.12

// A raised white card.
View {
    property bool flat: false

    elevation: flat ? 0 : 1
    radius: Units.dp(2)
    backgroundColor: "white"
}
