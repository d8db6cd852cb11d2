import QtQuick
import Tessaro

// A new password ("/mine/secure/password").
WizardPage {
    id: page
    objectName: "passwordChangePage"
    property alias model: password
    wizard: password
    PasswordChangePageModel {
        id: password
        view: page
    }
}
