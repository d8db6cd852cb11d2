import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The main window's pages as the router stacks them: every change of the
// router's stack is followed at once (no animated transitions), so the page
// on top is always the one the router names.
StackView {
    id: stack
    objectName: "routerStack"

    Component {
        id: hostComponent
        RoutePageHost {}
    }

    function lastPage() {
        const pages = Router.pages()
        return pages.length > 0 ? pages[pages.length - 1] : null
    }
    function rebuild() {
        const pages = Router.pages()
        stack.clear(StackView.Immediate)
        for (let i = 0; i < pages.length; ++i)
            stack.push(hostComponent, { route: pages[i] }, StackView.Immediate)
    }

    Component.onCompleted: rebuild()

    Connections {
        target: Router
        function onStackReset() { stack.rebuild() }
        function onPagePushed() {
            stack.push(hostComponent, { route: stack.lastPage() }, StackView.Immediate)
        }
        function onTopReplaced() {
            stack.replace(hostComponent, { route: stack.lastPage() }, StackView.Immediate)
        }
        function onPagePopped() { stack.pop(StackView.Immediate) }
    }
}
