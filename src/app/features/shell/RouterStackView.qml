import QtQuick
import QtQuick.Controls.Basic
import Tessaro

// The main window's pages as the router stacks them: every change of the
// router's stack is followed at once (no animated transitions), so the page
// on top is always the one the router names. A page can also leave from
// under the top (a call page that a newer call's page ended): the pages
// above it are taken off and put back as they are, so they keep their state.
StackView {
    id: stack
    objectName: "routerStack"

    Component {
        id: hostComponent
        RoutePageHost {}
    }

    // Where the page hosts are made (sized as the stack, so a page starts at
    // its size) and where the stack hands back those it lets go, until they
    // are destroyed. Nothing in it is ever drawn.
    Item {
        id: shelf
        width: 0
        height: 0
        clip: true
    }

    function lastPage() {
        const pages = Router.pages()
        return pages.length > 0 ? pages[pages.length - 1] : null
    }
    function made(route) {
        return hostComponent.createObject(shelf, {
            route: route,
            width: Qt.binding(() => stack.width),
            height: Qt.binding(() => stack.height)
        })
    }
    // The pages the stack let go end with their hosts.
    function sweep() {
        const gone = []
        for (let i = 0; i < shelf.children.length; ++i)
            gone.push(shelf.children[i])
        for (const host of gone)
            host.destroy()
    }
    function rebuild() {
        const pages = Router.pages()
        stack.clear(StackView.Immediate)
        for (let i = 0; i < pages.length; ++i)
            stack.push(made(pages[i]), {}, StackView.Immediate)
        sweep()
    }
    function removeAt(index) {
        const above = []
        while (stack.depth > index + 1)
            above.unshift(stack.pop(StackView.Immediate))
        stack.pop(StackView.Immediate)
        for (const host of above)
            stack.push(host, {}, StackView.Immediate)
        sweep()
    }

    Component.onCompleted: rebuild()

    Connections {
        target: Router
        function onStackReset() { stack.rebuild() }
        function onPagePushed() { stack.push(stack.made(stack.lastPage()), {}, StackView.Immediate) }
        function onTopReplaced() {
            stack.replace(stack.made(stack.lastPage()), {}, StackView.Immediate)
            stack.sweep()
        }
        function onPagePopped() {
            stack.pop(StackView.Immediate)
            stack.sweep()
        }
        function onPageRemoved(index) { stack.removeAt(index) }
    }
}
