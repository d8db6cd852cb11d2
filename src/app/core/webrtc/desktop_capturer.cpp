/*
 * Lists the X11 screen and titled windows, and makes PNG thumbnails of them. sources and thumbnail
 * each open their own display connection, which DisplayRef closes on return, so no connection is
 * kept between calls. The ids from sources are what thumbnail parses: "0" means the root window,
 * another number is an X window id in decimal. A window can vanish between the two calls, so grab
 * checks it again and a failure ends in an empty result.
 */
#include "core/webrtc/desktop_capturer.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace tessaro {

namespace {

struct DisplayCloser {
    void operator()(Display* d) const
    {
        if (d)
            XCloseDisplay(d);
    }
};
using DisplayRef = std::unique_ptr<Display, DisplayCloser>;

// X errors (a window closed meanwhile) must not end the process.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

DisplayRef openDisplay(const QString& name)
{
    // On Wayland with no display named, no connection is tried; the callers treat the null result
    // as nothing to show.
    if (name.isEmpty() && QGuiApplication::platformName() == u"wayland")
        return {};
    // Xlib has one error handler per process, so this covers every connection, not just the one
    // opened below.
    XSetErrorHandler(ignoreXError);
    const QByteArray utf8 = name.toUtf8();
    // Null makes Xlib use the DISPLAY environment variable.
    return DisplayRef(XOpenDisplay(name.isEmpty() ? nullptr : utf8.constData()));
}

// Prefers the UTF-8 _NET_WM_NAME and falls back to the older WM_NAME, read through XFetchName.
QString titleOf(Display* d, Window w)
{
    const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    QString title;
    // The length 1024 counts 32-bit units, so at most 4096 bytes of the title are read.
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data && count > 0)
        title = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
    if (data)
        XFree(data);
    if (title.isEmpty()) {
        char* name = nullptr;
        if (XFetchName(d, w, &name) && name)
            title = QString::fromLocal8Bit(name);
        if (name)
            XFree(name);
    }
    // A title is drawn as one plain line.
    return title.simplified();
}

// Uses the window manager's own list when there is one with entries. Otherwise it walks the root's
// direct children and keeps those that are viewable and not override-redirect, the flag that menus
// and tooltips usually carry.
QList<Window> clientWindows(Display* d)
{
    const Window root = DefaultRootWindow(d);
    // True means look up only: the result is None if no client has ever created this atom.
    const Atom clientList = XInternAtom(d, "_NET_CLIENT_LIST", True);
    QList<Window> out;
    if (clientList != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, root, clientList, 0, 4096, False, XA_WINDOW, &type, &format,
                               &count, &after, &data) == Success &&
            data && format == 32) {
            // Xlib returns format 32 items as longs, 8 bytes each on 64-bit Linux, so reading them
            // as 32-bit integers would split every id.
            const auto* ids = reinterpret_cast<const unsigned long*>(data);
            for (unsigned long i = 0; i < count; ++i)
                out.append(Window(ids[i]));
        }
        if (data)
            XFree(data);
        if (!out.isEmpty())
            return out;
    }
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(d, root, &rootReturn, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(d, children[i], &attributes) &&
                attributes.map_state == IsViewable && !attributes.override_redirect)
                out.append(children[i]);
        }
    }
    if (children)
        XFree(children);
    return out;
}

QImage grab(Display* d, Window w)
{
    XWindowAttributes attributes;
    // XGetImage fails with an X error on a window that is not viewable, so such windows are turned
    // away first.
    if (!XGetWindowAttributes(d, w, &attributes) || attributes.map_state != IsViewable ||
        attributes.width <= 0 || attributes.height <= 0)
        return {};
    XImage* ximage = XGetImage(d, w, 0, 0, unsigned(attributes.width),
                               unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!ximage)
        return {};
    QImage image;
    // Other pixel sizes leave the image null, which thumbnail turns into an empty result.
    if (ximage->bits_per_pixel == 32) {
        // This QImage only wraps the XImage's buffer; copy() detaches it before XDestroyImage
        // frees that memory.
        image = QImage(reinterpret_cast<const uchar*>(ximage->data), ximage->width,
                       ximage->height, ximage->bytes_per_line, QImage::Format_RGB32)
                    .copy();
    }
    XDestroyImage(ximage);
    return image;
}

} // namespace

DesktopCapturer::DesktopCapturer(QString display) : display_(std::move(display)) {}

QList<DesktopSource> DesktopCapturer::sources(bool screens, bool windows) const
{
    QList<DesktopSource> out;
    DisplayRef d = openDisplay(display_);
    if (!d)
        return out;
    if (screens)
        out.append({QStringLiteral("0"), QStringLiteral("Screen"), DesktopSource::Kind::screen});
    if (windows) {
        for (Window w : clientWindows(d.get())) {
            const QString title = titleOf(d.get(), w);
            // Windows without a title are left out of the list.
            if (!title.isEmpty())
                out.append({QString::number(w), title, DesktopSource::Kind::window});
        }
    }
    return out;
}

QByteArray DesktopCapturer::thumbnail(const QString& id, QSize size) const
{
    DisplayRef d = openDisplay(display_);
    if (!d || size.isEmpty())
        return {};
    bool ok = false;
    const qulonglong handle = id.trimmed().toULongLong(&ok);
    if (!ok)
        return {};
    // Zero can stand for the screen because X never gives a window the id 0.
    const Window w = handle == 0 ? DefaultRootWindow(d.get()) : Window(handle);
    const QImage image = grab(d.get(), w);
    if (image.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The size is a box to fit into: a 1920x1080 screen in 320x320 becomes 320x180. Smaller
    // windows are enlarged to fit.
    image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(&buffer, "PNG");
    return png;
}

} // namespace tessaro
