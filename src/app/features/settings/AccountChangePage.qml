import QtQuick
import Tessaro

// Binding a new account ("/mine/secure/account").
WizardPage {
    id: page
    objectName: "accountChangePage"
    property alias model: account
    wizard: account
    AccountChangePageModel {
        id: account
        view: page
    }
}
