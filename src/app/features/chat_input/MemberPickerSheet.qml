import QtQuick
import Tessaro

// The member picker: cancel, title and complete; the search field; the
// all-members row and the members with their marks; the count of chosen.
// It closes with the chosen members in the order of choosing, or nothing.
Item {
    id: root
    objectName: "memberPicker"

    property string groupId
    property var picked: []
    // Given by the sheet.
    property var sheet
    readonly property MemberPickerModel model: picker

    implicitHeight: (Window.height > 0 ? Window.height : 800) * 0.7

    MemberPickerModel {
        id: picker
        groupId: root.groupId
        picked: root.picked
        keyword: search.text
    }

    PickerSheetHeader {
        id: header
        cancelText: picker.revision >= 0 ? picker.t("common.cancel") : ""
        title: picker.revision >= 0 ? picker.t("message.remindTo") : ""
        completeText: picker.revision >= 0 ? picker.t("common.complete") : ""
        onCancelled: if (root.sheet) root.sheet.close(undefined)
        onCompleted: if (root.sheet) root.sheet.close(picker.picked)
    }
    PickerSearchField {
        id: search
        anchors.top: header.bottom
        hint: picker.revision >= 0 ? picker.t("common.keywords") : ""
    }
    ListView {
        id: list
        objectName: "memberPickerList"
        anchors.top: search.bottom
        anchors.topMargin: 16 * Rpx.unit
        anchors.bottom: footer.top
        width: parent.width
        clip: true
        visible: picker.state === MemberPickerModel.Loaded
        model: picker.rows
        delegate: PickerRow {
            required property var modelData
            objectName: "memberPickerRow_" + modelData.id
            name: modelData.name
            avatar: modelData.avatar
            checked: modelData.checked
            icon: modelData.all ? "qrc:/assets/icons/group-fill.svg"
                  : modelData.role === 1 ? "qrc:/assets/icons/auth_badge.svg"
                  : modelData.role === 2 ? "qrc:/assets/icons/auth_shield.svg"
                  : "qrc:/assets/icons/person-fill.svg"
            onTapped: picker.toggle(modelData.id)
        }
    }
    PlainText {
        objectName: "memberPickerNoData"
        visible: picker.state === MemberPickerModel.Failed
        anchors.centerIn: list
        text: picker.revision >= 0 ? picker.t("common.noData") : ""
        color: "#FF999999"
        font.pixelSize: 28 * Rpx.unit
    }
    VoiceSpinner {
        objectName: "memberPickerLoading"
        visible: picker.state === MemberPickerModel.Loading
        anchors.centerIn: list
        size: 24
        color: "#FF999999"
    }
    Item {
        id: footer
        anchors.bottom: parent.bottom
        width: parent.width
        height: 80 * Rpx.unit
        Rectangle { width: parent.width; height: 0.5; color: "#FFE5E5E5" }
        PlainText {
            objectName: "memberPickerCount"
            anchors.centerIn: parent
            text: picker.revision >= 0 ? picker.footer() : ""
            color: "#FF666666"
            font.pixelSize: 26 * Rpx.unit
        }
    }
}
