#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace tessaro {

class WindowContainer;

// How one long-lived object of a window is made. Declared once (a const
// object at namespace scope: a recipe, never per-window state); every
// window's container makes its own instance on first read.
//
//     // session_store.h
//     extern const Provider<SessionStore> sessionStoreProvider;
//     // session_store.cpp
//     const Provider<SessionStore> sessionStoreProvider{
//         QStringLiteral("sessionStore"), [](WindowContainer& c) {
//             return std::make_unique<SessionStore>(c.read(credentialStoreProvider));
//         }};
template <typename T> class Provider {
public:
    using Factory = std::function<std::unique_ptr<T>(WindowContainer&)>;

    Provider(QString name, Factory factory) : name_(std::move(name)), factory_(std::move(factory))
    {}
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;

    [[nodiscard]] const QString& name() const { return name_; }
    [[nodiscard]] const Factory& factory() const { return factory_; }

private:
    QString name_;
    Factory factory_;
};

// A provider per key (a conversation id, a song id): the container keeps one
// instance for each key read.
template <typename Key, typename T> class Family {
public:
    using Factory = std::function<std::unique_ptr<T>(WindowContainer&, const Key&)>;

    Family(QString name, Factory factory) : name_(std::move(name)), factory_(std::move(factory)) {}
    Family(const Family&) = delete;
    Family& operator=(const Family&) = delete;

    [[nodiscard]] const QString& name() const { return name_; }
    [[nodiscard]] const Factory& factory() const { return factory_; }

private:
    QString name_;
    Factory factory_;
};

} // namespace tessaro
