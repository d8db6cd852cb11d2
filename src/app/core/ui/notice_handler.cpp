#include "core/ui/notice_handler.h"

#include "core/platform/window_container.h"

namespace tessaro {

const Provider<NoticeHandler> noticeHandlerProvider{
    QStringLiteral("noticeHandler"), [](WindowContainer&) { return std::make_unique<NoopNoticeHandler>(); }};

} // namespace tessaro
