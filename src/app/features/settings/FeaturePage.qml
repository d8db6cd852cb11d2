import QtQuick
import Tessaro

// The feature list ("/mine/about/feature"): the texts that fit this window.
Rectangle {
    id: page
    objectName: "featurePage"
    color: AppTheme.light.background
    property alias model: about

    AboutPageModel {
        id: about
        view: page
    }

    AppTitleBar {
        id: bar
        title: about.revision, about.tr("user.featureIntro")
    }
    Flickable {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: list.height + 60 * Rpx.unit
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        MineList {
            id: list
            topGap: true
            dividerIndent: 0
            margin: 44
            Repeater {
                model: about.features
                delegate: Rectangle {
                    required property string modelData
                    objectName: "featureItem"
                    width: parent ? parent.width : 0
                    height: featureText.height + 40 * Rpx.unit
                    color: "white"
                    PlainText {
                        id: featureText
                        x: 30 * Rpx.unit
                        y: 20 * Rpx.unit
                        width: parent.width - 60 * Rpx.unit
                        text: modelData
                        font.pixelSize: 28 * Rpx.unit
                        lineHeight: 1.3
                        color: "#333333"
                    }
                }
            }
        }
    }
}
