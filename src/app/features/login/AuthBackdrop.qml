import QtQuick

// The pale green backdrop of the sign-in screens with two soft glows.
Rectangle {
    gradient: Gradient {
        GradientStop { position: 0.0; color: "#E8F8EF" }
        GradientStop { position: 1.0; color: "#F7F8FA" }
    }
    Rectangle {
        x: -width * 0.35
        y: -height * 0.3
        width: parent.width * 0.9
        height: width
        radius: width / 2
        color: "#07C160"
        opacity: 0.08
    }
    Rectangle {
        x: parent.width - width * 0.55
        y: parent.height * 0.45
        width: parent.width * 0.7
        height: width
        radius: width / 2
        color: "#07C160"
        opacity: 0.05
    }
}
