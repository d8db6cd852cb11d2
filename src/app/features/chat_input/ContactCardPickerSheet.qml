import QtQuick
import Tessaro

// The contact card picker: cancel, title and complete; the search field;
// the stored friends with a single mark. It closes with the chosen friend,
// or nothing.
Item {
    id: root
    objectName: "contactCardPicker"

    // Given by the sheet.
    property var sheet
    readonly property ContactCardPickerModel model: picker

    implicitHeight: (Window.height > 0 ? Window.height : 800) * 0.7

    ContactCardPickerModel {
        id: picker
        keyword: search.text
    }

    PickerSheetHeader {
        id: header
        cancelText: picker.revision >= 0 ? picker.t("common.cancel") : ""
        title: picker.revision >= 0 ? picker.t("message.shareTo") : ""
        completeText: picker.revision >= 0 ? picker.t("common.complete") : ""
        onCancelled: if (root.sheet) root.sheet.close(undefined)
        onCompleted: {
            const chosen = picker.complete()
            if (chosen !== undefined && root.sheet)
                root.sheet.close(chosen)
        }
    }
    PickerSearchField {
        id: search
        anchors.top: header.bottom
        hint: picker.revision >= 0 ? picker.t("common.keywords") : ""
    }
    ListView {
        id: list
        objectName: "contactCardPickerList"
        anchors.top: search.bottom
        anchors.topMargin: 16 * Rpx.unit
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: picker.rows
        delegate: PickerRow {
            required property var modelData
            objectName: "contactCardPickerRow_" + modelData.id
            name: modelData.name
            avatar: modelData.avatar
            checked: modelData.checked
            circleAvatar: picker.circleAvatar
            avatarSize: 80
            onTapped: picker.choose(modelData.id)
        }
    }
    PlainText {
        objectName: "contactCardPickerNoData"
        visible: list.count === 0
        anchors.centerIn: list
        text: picker.revision >= 0 ? picker.t("common.noData") : ""
        color: "#FF999999"
        font.pixelSize: 28 * Rpx.unit
    }
}
