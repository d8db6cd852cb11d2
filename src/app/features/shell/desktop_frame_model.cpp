/*
 * Works out what a desktop frame shows from the values its page binds and from the user's picks,
 * and reports changes to QML. The tab comes from the section when that maps to one, otherwise from
 * the HomeTabIndex hooked up by attach(). The list highlights come from the pane id while a pane
 * is open, otherwise from the picks kept here. Before attach() has run, rail clicks and the
 * profile and settings buttons do nothing.
 */
#include "features/shell/desktop_frame_model.h"

#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "features/home/home_tab_index.h"
#include "features/home/shell_tabs.h"

#include <QQmlEngine>

namespace tessaro {

DesktopFrameModel::DesktopFrameModel(QObject* parent) : QObject(parent) {}

DesktopFrameModel::DesktopFrameModel(WindowContainer& container, QObject* parent)
    : QObject(parent)
{
    attach(container);
}

void DesktopFrameModel::componentComplete()
{
    // The container constructor has already attached. A second attach() would connect indexChanged
    // twice, so each tab change would be announced twice.
    if (container_)
        return;
    if (WindowContext* context = WindowContext::of(qmlEngine(this)))
        attach(context->container());
}

void DesktopFrameModel::attach(WindowContainer& c)
{
    container_ = &c;
    tabIndex_ = &c.read(homeTabIndexProvider);
    connect(tabIndex_, &HomeTabIndex::indexChanged, this, &DesktopFrameModel::currentChanged);
    // Bindings read before this point may have seen the fallback index 0, so they are told to read
    // again.
    emit currentChanged();
}

void DesktopFrameModel::setConversationId(const QString& id)
{
    if (id == conversationId_)
        return;
    // With "a" picked, an id of "b" moves the pick to "b"; a following empty id clears
    // conversationId_ but leaves "b" picked.
    conversationId_ = id;
    // The same screen shown for another conversation follows it; an absent
    // one keeps what the user picked.
    if (!id.isEmpty() && id != selectedConversation_) {
        selectedConversation_ = id;
        emit selectionChanged();
    }
    emit conversationIdChanged();
}

void DesktopFrameModel::setSection(const QString& section)
{
    if (section == section_)
        return;
    section_ = section;
    emit currentChanged();
}

void DesktopFrameModel::setPaneId(const QString& id)
{
    if (id == paneId_)
        return;
    paneId_ = id;
    emit paneChanged();
    // Both highlights are computed from paneId_ but notify through selectionChanged, so
    // paneChanged alone would leave the lists showing the old row.
    emit selectionChanged();
}

void DesktopFrameModel::setRouted(bool routed)
{
    if (routed == routed_)
        return;
    routed_ = routed;
    emit paneChanged();
}

void DesktopFrameModel::setHasPane(bool hasPane)
{
    if (hasPane == hasPane_)
        return;
    hasPane_ = hasPane;
    emit paneChanged();
    emit selectionChanged();
}

int DesktopFrameModel::currentIndex() const
{
    if (const auto bySection = tabIndexOf(section_))
        return *bySection;
    return tabIndex_ ? clampTabIndex(tabIndex_->index()) : 0;
}

QString DesktopFrameModel::currentKey() const
{
    return tabKeyAt(currentIndex());
}

QString DesktopFrameModel::conversationHighlight() const
{
    return hasPane_ ? paneId_ : selectedConversation_;
}

QString DesktopFrameModel::contactHighlight() const
{
    return hasPane_ ? paneId_ : selectedContact_;
}

void DesktopFrameModel::selectConversation(const QString& id)
{
    // An open pane decides the highlight, so a pick made meanwhile is dropped and cannot surface
    // once the pane goes.
    if (hasPane_ || id == selectedConversation_)
        return;
    selectedConversation_ = id;
    emit selectionChanged();
}

void DesktopFrameModel::selectContact(const QString& id)
{
    if (hasPane_ || id == selectedContact_)
        return;
    selectedContact_ = id;
    emit selectionChanged();
}

void DesktopFrameModel::closeContact()
{
    if (selectedContact_.isEmpty())
        return;
    selectedContact_.clear();
    emit selectionChanged();
}

void DesktopFrameModel::chooseTab(int index)
{
    if (!container_)
        return;
    // Set before navigating, so the home page already finds the chosen tab.
    tabIndex_->setIndex(index);
    if (routed_ || !conversationId_.isEmpty())
        container_->read(appRouterProvider).go(QStringLiteral("/"));
    else if (!section_.isEmpty())
        emit currentChanged();
}

void DesktopFrameModel::openProfile()
{
    if (container_)
        container_->read(appRouterProvider).push(QStringLiteral("/mine/profile"));
}

void DesktopFrameModel::openSettings()
{
    if (container_)
        container_->read(appRouterProvider).push(QStringLiteral("/mine/setting"));
}

} // namespace tessaro
