import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The notice of one group: editable and saved by the owner and managers,
// read-only (still selectable) for everyone else.
Rectangle {
    id: page
    objectName: "groupNoticePage"

    property string conversationId
    property bool editable: false

    color: "white"

    GroupNoticePageModel {
        id: vm
        conversationId: page.conversationId
        editable: page.editable
        onLoaded: function (notice) {
            editor.text = notice
            if (page.editable)
                editor.forceActiveFocus()
        }
    }
    readonly property alias pageModel: vm

    function t(key) { return vm.revision >= 0 ? vm.tr(key) : key }

    AppTitleBar {
        id: bar
        title: page.t("group.notice")
        PlainText {
            objectName: "group-notice-save"
            visible: page.editable
            anchors.right: parent.right
            anchors.rightMargin: 30 * Rpx.unit
            y: Rpx.statusBarHeight + (Rpx.customBarHeight - height) / 2
            text: page.t("common.save")
            color: enabled ? "#1677FF" : "#A0C4FF"
            enabled: !vm.loading && !vm.saving
            font.pixelSize: 30 * Rpx.unit
            MouseArea {
                anchors.fill: parent
                anchors.margins: -12
                enabled: parent.enabled
                onClicked: vm.save(editor.text)
            }
        }
    }

    BusyIndicator {
        visible: vm.loading
        running: visible
        anchors.centerIn: parent
    }

    Flickable {
        id: scroller
        visible: !vm.loading
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: editor.height + 80 * Rpx.unit
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        TextEdit {
            id: editor
            objectName: "group-notice-input"
            x: 40 * Rpx.unit
            y: 40 * Rpx.unit
            width: scroller.width - 80 * Rpx.unit
            height: Math.max(implicitHeight, scroller.height - 80 * Rpx.unit)
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            readOnly: !page.editable
            selectByMouse: true
            font.pixelSize: 32 * Rpx.unit
            color: "#1A1A1A"
            verticalAlignment: TextEdit.AlignTop
        }
    }
}
