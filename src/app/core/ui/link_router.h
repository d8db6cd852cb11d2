#pragma once

#include <QString>

namespace tessaro {

// The window's router as the link opener uses it: it pushes one internal
// location ("/path?key=value&..."; query values percent-encoded).
class LinkRouter {
public:
    virtual ~LinkRouter() = default;

    virtual void push(const QString& location) = 0;
};

} // namespace tessaro
