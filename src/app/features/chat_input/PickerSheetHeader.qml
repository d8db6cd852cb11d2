import QtQuick
import Tessaro

// The top of a picker sheet: cancel on the left, the title, complete in
// blue on the right.
Item {
    id: header
    property string cancelText
    property string title
    property string completeText
    signal cancelled()
    signal completed()

    width: parent ? parent.width : 0
    height: 90 * Rpx.unit
    PlainText {
        objectName: "pickerCancel"
        anchors.left: parent.left
        anchors.leftMargin: 30 * Rpx.unit
        anchors.verticalCenter: parent.verticalCenter
        text: header.cancelText
        color: "#FF888888"
        font.pixelSize: 28 * Rpx.unit
        TapHandler { onTapped: header.cancelled() }
    }
    PlainText {
        anchors.centerIn: parent
        text: header.title
        color: "#FF1A1A1A"
        font.pixelSize: 32 * Rpx.unit
        font.weight: Font.DemiBold
    }
    PlainText {
        objectName: "pickerComplete"
        anchors.right: parent.right
        anchors.rightMargin: 30 * Rpx.unit
        anchors.verticalCenter: parent.verticalCenter
        text: header.completeText
        color: "#FF0389FB"
        font.pixelSize: 28 * Rpx.unit
        TapHandler { onTapped: header.completed() }
    }
}
