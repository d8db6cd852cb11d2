import QtQuick
import Tessaro

// The help page ("/mine/doc"): the help topics as sections that open and
// close; the first starts open.
Rectangle {
    id: page
    objectName: "docPage"
    color: AppTheme.light.background
    property alias model: about

    AboutPageModel {
        id: about
        view: page
    }

    AppTitleBar {
        id: bar
        title: about.revision, about.tr("user.help")
    }
    Flickable {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: topics.height + 60 * Rpx.unit
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: topics
            y: 20 * Rpx.unit
            width: parent.width
            spacing: 20 * Rpx.unit
            Repeater {
                model: about.helpTopics
                delegate: Rectangle {
                    id: topic
                    required property var modelData
                    required property int index
                    property bool expanded: index === 0
                    objectName: "helpTopic" + index
                    width: topics.width
                    height: header.height + (expanded ? body.height + 20 * Rpx.unit : 0)
                    color: "white"
                    Item {
                        id: header
                        width: parent.width
                        height: 96 * Rpx.unit
                        PlainText {
                            x: 30 * Rpx.unit
                            width: parent.width - 100 * Rpx.unit
                            anchors.verticalCenter: parent.verticalCenter
                            wrapMode: Text.NoWrap
                            elide: Text.ElideRight
                            text: topic.modelData.title
                            font.pixelSize: 28 * Rpx.unit
                            color: "#1A1A1A"
                        }
                        Text {
                            anchors.right: parent.right
                            anchors.rightMargin: 30 * Rpx.unit
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: topic.expanded ? "\u25B4" : "\u25BE"
                            color: "#999999"
                            font.pixelSize: 28 * Rpx.unit
                        }
                        MouseArea {
                            objectName: "helpTopicHeader"
                            anchors.fill: parent
                            onClicked: topic.expanded = !topic.expanded
                        }
                    }
                    Column {
                        id: body
                        objectName: "helpTopicBody"
                        visible: topic.expanded
                        x: 30 * Rpx.unit
                        y: header.height
                        width: parent.width - 60 * Rpx.unit
                        spacing: 12 * Rpx.unit
                        Repeater {
                            model: topic.modelData.paragraphs
                            delegate: PlainText {
                                required property string modelData
                                width: body.width
                                text: modelData
                                font.pixelSize: 26 * Rpx.unit
                                lineHeight: 1.6
                                color: AppTheme.light.secondaryText
                            }
                        }
                    }
                }
            }
        }
    }
}
