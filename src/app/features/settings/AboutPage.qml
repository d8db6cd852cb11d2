import QtQuick
import Tessaro

// The about page ("/mine/about"): logo, site name, version, the feature
// list, the complaint row and the manual update check; the copyright below.
Rectangle {
    id: page
    objectName: "aboutPage"
    color: "white"
    property alias model: about

    AboutPageModel {
        id: about
        view: page
    }

    AppTitleBar {
        id: bar
        color: "white"
        title: ""
    }
    Flickable {
        anchors.top: bar.bottom
        anchors.bottom: footer.top
        width: parent.width
        contentHeight: column.height + 40 * Rpx.unit
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: column
            y: 40 * Rpx.unit
            width: parent.width
            spacing: 20 * Rpx.unit
            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 120 * Rpx.unit
                height: width
                Image {
                    objectName: "aboutLogo"
                    anchors.fill: parent
                    fillMode: Image.PreserveAspectCrop
                    sourceSize: Qt.size(width * 2, height * 2)
                    source: "qrc:/assets/images/logo.png"
                }
                Rectangle {
                    readonly property real ring: 12 * Rpx.unit
                    x: -ring
                    y: -ring
                    width: parent.width + 2 * ring
                    height: parent.height + 2 * ring
                    radius: 2 * ring
                    color: "transparent"
                    border.width: ring
                    border.color: "white"
                }
            }
            PlainText {
                objectName: "aboutSiteName"
                anchors.horizontalCenter: parent.horizontalCenter
                wrapMode: Text.NoWrap
                text: about.siteName
                font.pixelSize: 40 * Rpx.unit
                font.weight: Font.DemiBold
                color: "#1A1A1A"
            }
            PlainText {
                objectName: "aboutVersion"
                anchors.horizontalCenter: parent.horizontalCenter
                wrapMode: Text.NoWrap
                text: "Version 1.0.0"
                font.pixelSize: 26 * Rpx.unit
                color: AppTheme.light.secondaryText
            }
            Item {
                width: 1
                height: 20 * Rpx.unit
            }
            MineList {
                margin: 44
                dividerIndent: 0
                MineListItem {
                    objectName: "aboutFeatureRow"
                    title: about.revision, about.tr("user.featureIntro")
                    tappable: true
                    showArrow: true
                    onTapped: about.openFeatures()
                }
                MineListItem {
                    objectName: "aboutComplaintRow"
                    title: about.revision, about.tr("chat.complaint")
                    tappable: true
                    showArrow: true
                    onTapped: about.complain()
                }
                MineListItem {
                    objectName: "aboutUpdateRow"
                    title: about.revision, about.tr("user.versionUpdate")
                    tappable: true
                    showArrow: true
                    onTapped: about.checkUpdate()
                }
            }
        }
    }
    PlainText {
        id: footer
        objectName: "aboutCopyright"
        x: 30 * Rpx.unit
        width: parent.width - 60 * Rpx.unit
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Math.max(60 * Rpx.unit, Rpx.bottomSafeHeight)
        horizontalAlignment: Text.AlignHCenter
        text: about.revision, about.tr("user.copyright")
        font.pixelSize: 22 * Rpx.unit
        color: AppTheme.light.hint
    }
}
