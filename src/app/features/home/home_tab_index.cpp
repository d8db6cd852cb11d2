/*
 * Holds the selected tab within range: setIndex clamps before it compares, so at tab 3 a request
 * for 9 changes nothing and sends no signal.
 */
#include "features/home/home_tab_index.h"

#include "core/platform/window_container.h"
#include "features/home/shell_tabs.h"

namespace tessaro {

void HomeTabIndex::setIndex(int index)
{
    const int clamped = clampTabIndex(index);
    if (clamped == index_)
        return;
    index_ = clamped;
    emit indexChanged(index_);
}

const Provider<HomeTabIndex> homeTabIndexProvider{
    QStringLiteral("homeTabIndex"), [](WindowContainer&) { return std::make_unique<HomeTabIndex>(); }};

} // namespace tessaro
