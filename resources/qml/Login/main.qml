import QtQuick 2.12
import QtQuick.Window 2.12
import Material 0.3
import Material.ListItems 0.1 as ListItem

// The sign-in window: resumes the stored session at once, otherwise offers the
// form (with the captcha row once the service asks for one) and shows failures.
// It closes itself on success; the shell opens the main window.
ApplicationWindow {
    id: login

    // "ShowProgressView", "ShowLoginView" or "ShowErrorView"
    property string st: "ShowProgressView"
    property string captchaImg: ""
    property bool captchaVisible: captchaImg !== undefined && captchaImg !== ""
    property string errorText: ""
    property string userName: ""
    property string password: ""
    // An answer went out with the last sign-in; a new picture then means the
    // service refused it, which the form says in words.
    property bool captchaAnswered: false
    property bool captchaRejected: false

    // The action button's "Login", also bound to Enter in the form's fields.
    function signIn() {
        if (st !== "ShowLoginView")
            return
        captchaAnswered = captchaVisible && LoginProvider.captchaText !== ""
        captchaRejected = false
        LoginProvider.login()
        st = "ShowProgressView"
    }

    visible: true
    // Never larger than the screen offers.
    width: Math.min(800, Screen.desktopAvailableWidth)
    height: Math.min(600, Screen.desktopAvailableHeight)
    title: qsTr("Ombrel")

    theme.primaryColor: "blue"
    theme.accentColor: "red"
    theme.tabHighlightColor: "white"
    iconHelper.useQtResource: true
    iconHelper.alternativePath: "/"

    onUserNameChanged: LoginProvider.userName = userName
    onPasswordChanged: LoginProvider.passWord = password

    Connections {
        target: LoginProvider
        function onLoginSuccess() {
            login.close()
        }
        function onLoginByCookieSuccess() {
            console.debug("====== onLoginByCookieSuccess ")
            login.close()
        }
        function onCaptchaImgUrlChanged() {
            login.captchaRejected = login.captchaAnswered && login.captchaImg !== ""
            login.captchaAnswered = false
            login.captchaImg = LoginProvider.captchaImgUrl
            login.st = "ShowLoginView"
        }
        function onLoginAbort() {
            console.debug("====== onLoginAbort")
            login.errorText = qsTr("Login aborted!!")
            login.st = "ShowErrorView"
        }
        function onLoginFailure(message) {
            console.debug("====== onLoginFailure " + message)
            login.errorText = message
            login.st = "ShowErrorView"
        }
        function onLoginByCookieFailure(message) {
            console.debug("====== onLoginByCookieFailure " + message)
            login.errorText = message
            login.st = "ShowErrorView"
        }
    }

    Component.onCompleted: {
        console.debug("====== onCompleted st " + st)
        if (st === "ShowProgressView")
            LoginProvider.loginByCookie()
    }

    Image {
        anchors.fill: parent
        source: "qrc:/login_bg.png"
        fillMode: Image.PreserveAspectCrop
        clip: true
    }

    View {
        id: card
        objectName: "loginCard"
        anchors.centerIn: parent
        width: login.width * 0.8
        height: login.height * 0.8
        elevation: 4
        radius: Units.dp(2)
        backgroundColor: "white"

        state: login.st
        states: [
            State {
                name: "ShowLoginView"
                PropertyChanges { target: progressView; opacity: 0 }
                PropertyChanges { target: loader; sourceComponent: loginForm }
                PropertyChanges { target: actionButton; rotation: 0 }
            },
            State {
                name: "ShowProgressView"
                PropertyChanges { target: progressView; opacity: 1 }
                PropertyChanges { target: loader; sourceComponent: undefined }
                PropertyChanges { target: actionButton; rotation: 0 }
            },
            State {
                name: "ShowErrorView"
                PropertyChanges { target: progressView; opacity: 0 }
                PropertyChanges { target: loader; sourceComponent: errorView }
                PropertyChanges { target: actionButton; rotation: 180 }
            }
        ]
        transitions: [
            Transition {
                from: "ShowProgressView"
                to: "ShowErrorView"
                RotationAnimation { target: actionButton; from: 0; to: 180; duration: 500; direction: RotationAnimation.Clockwise }
            },
            Transition {
                from: "ShowErrorView"
                to: "ShowLoginView"
                RotationAnimation { target: actionButton; from: 180; to: 0; duration: 500; direction: RotationAnimation.Counterclockwise }
            }
        ]

        Image {
            width: parent.width
            height: parent.height / 2
            source: "qrc:/login_bg.png"
            fillMode: Image.PreserveAspectCrop
            clip: true
        }

        Loader {
            id: loader
            objectName: "loginLoader"
            anchors.centerIn: parent
            width: card.width * 0.6
            height: card.height * 0.5
        }

        ProgressView {
            id: progressView
            objectName: "progressView"
        }

        ActionButton {
            id: actionButton
            objectName: "loginActionButton"
            anchors.verticalCenter: loader.verticalCenter
            x: loader.x + loader.width - width / 2
            iconName: "navigation/arrow_forward"
            text: login.st === "ShowLoginView" ? qsTr("Login") : qsTr("Back")
            // Reached with Tab; Enter presses it like Space does.
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: {
                if (login.st === "ShowLoginView") {
                    login.signIn()
                } else {
                    login.st = "ShowLoginView"
                }
            }
        }
    }

    Component {
        id: loginForm

        View {
            id: form
            objectName: "loginForm"
            elevation: 4
            radius: Units.dp(2)
            backgroundColor: "white"

            // Typing goes to the form as soon as it shows: at first show, after
            // "Back" and after a sign-out. With a captcha to answer and the rest
            // filled in, the answer is what is left to type.
            Component.onCompleted: {
                if (login.captchaVisible && login.userName !== "" && login.password !== "")
                    captchaField.forceActiveFocus()
                else
                    userNameField.forceActiveFocus()
            }

            Column {
                width: parent.width - Units.dp(64)
                anchors.centerIn: parent

                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Login")
                    style: "title"
                }

                Item {
                    width: 1
                    height: Units.dp(16)
                }

                ListItem.Standard {
                    width: parent.width
                    interactive: false
                    iconName: "action/account_box"
                    content: TextField {
                        id: userNameField
                        objectName: "userNameField"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        placeholderText: qsTr("user name")
                        text: login.userName
                        focus: true
                        onTextChanged: login.userName = text
                        onAccepted: passwordField.forceActiveFocus()
                        KeyNavigation.tab: passwordField
                    }
                }

                ListItem.Standard {
                    width: parent.width
                    interactive: false
                    iconName: "action/lock"
                    content: TextField {
                        id: passwordField
                        objectName: "passwordField"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        echoMode: TextInput.Password
                        placeholderText: qsTr("password")
                        text: login.password
                        onTextChanged: login.password = text
                        onAccepted: login.signIn()
                        KeyNavigation.tab: login.captchaVisible ? captchaField : actionButton
                        KeyNavigation.backtab: userNameField
                    }
                }

                ListItem.Standard {
                    id: captchaRow
                    objectName: "captchaRow"
                    width: parent.width
                    interactive: false
                    visible: login.captchaVisible
                    enabled: login.captchaVisible
                    opacity: login.captchaVisible ? 1 : 0
                    iconName: "action/info"

                    Behavior on opacity { NumberAnimation { duration: 400 } }

                    content: Item {
                        anchors.fill: parent

                        TextField {
                            id: captchaField
                            objectName: "captchaField"
                            // Empty with a hint: a preset word had to be deleted
                            // before the answer could be typed.
                            anchors.left: parent.left
                            anchors.right: captchaGroup.left
                            anchors.rightMargin: Units.dp(8)
                            anchors.verticalCenter: parent.verticalCenter
                            placeholderText: qsTr("captcha")
                            onTextChanged: {
                                LoginProvider.captchaText = text
                                if (text !== "")
                                    login.captchaRejected = false
                            }
                            // A new picture asks for a new answer.
                            Component.onCompleted: LoginProvider.captchaText = ""
                            onAccepted: login.signIn()
                            KeyNavigation.tab: actionButton
                            KeyNavigation.backtab: passwordField
                        }

                        Row {
                            id: captchaGroup
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: Units.dp(8)

                            Image {
                                objectName: "captchaImage"
                                anchors.verticalCenter: parent.verticalCenter
                                height: captchaRow.height * 0.8
                                // Never so wide that the answer field gets no room.
                                width: Math.min(implicitWidth * height / Math.max(1, implicitHeight),
                                                captchaRow.width * 0.2)
                                fillMode: Image.PreserveAspectFit
                                source: login.captchaImg
                            }

                            IconButton {
                                objectName: "captchaRefreshButton"
                                anchors.verticalCenter: parent.verticalCenter
                                iconName: "navigation/refresh"
                                onClicked: {
                                    login.captchaAnswered = LoginProvider.captchaText !== ""
                                    LoginProvider.login()
                                }
                            }
                        }
                    }
                }

                Label {
                    objectName: "captchaRejectedLabel"
                    width: parent.width
                    visible: login.captchaRejected && login.captchaVisible
                    wrapMode: Text.WordWrap
                    color: Theme.accentColor
                    text: qsTr("Wrong captcha. Please type the characters of the new picture.")
                }
            }
        }
    }

    Component {
        id: errorView

        View {
            objectName: "errorView"
            elevation: 4
            radius: Units.dp(2)
            backgroundColor: "white"

            Column {
                y: Units.dp(48)
                width: parent.width - Units.dp(32)
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: Units.dp(32)

                Label {
                    objectName: "errorTitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("LOGIN FAILURE")
                    style: "title"
                }

                Label {
                    objectName: "errorMessage"
                    width: parent.width
                    text: login.errorText
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                }
            }
        }
    }
}
