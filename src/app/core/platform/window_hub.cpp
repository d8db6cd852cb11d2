#include "core/platform/window_hub.h"

#include "core/platform/window_context.h"

namespace tessaro {

WindowHub::WindowHub(const TessaroHost* host, QObject* parent) : QObject(parent), host_(host) {}

WindowHub::~WindowHub()
{
    // Newest first, so child windows end before the main window.
    while (!windows_.isEmpty())
        delete windows_.takeLast();
}

WindowContext* WindowHub::createWindow(const QStringList& args)
{
    auto* context = new WindowContext(nextId_++, args, host_);
    windows_.append(context);
    connect(context, &QObject::destroyed, this,
            [this, context] { windows_.removeOne(context); });
    return context;
}

WindowContext* WindowHub::mainWindow() const
{
    for (auto* w : windows_)
        if (w->isMain())
            return w;
    return nullptr;
}

} // namespace tessaro
