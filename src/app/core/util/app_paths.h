#pragma once

#include <QString>

#include <optional>

namespace tessaro {

// The folders the application writes to. Production takes them from
// QStandardPaths; tests point all of them under a temporary root.
class AppPaths {
public:
    AppPaths(QString documents, QString temp, QString downloads, QString config);

    [[nodiscard]] static AppPaths standard();
    [[nodiscard]] static AppPaths under(const QString& root);

    // Application documents folder: the database, songs, backgrounds, dumps.
    [[nodiscard]] const QString& documents() const { return documents_; }
    // Private scratch space: recordings, previews, update packages.
    [[nodiscard]] const QString& temp() const { return temp_; }
    [[nodiscard]] const QString& downloads() const { return downloads_; }
    [[nodiscard]] const QString& config() const { return config_; }
    [[nodiscard]] QString settingsFile() const;

    // Creates the documents, config and temp folders. The temp folder must be
    // a real folder owned by this user; it is set to mode 0700. Returns a
    // readable reason when a folder cannot be used.
    [[nodiscard]] std::optional<QString> prepare() const;

private:
    QString documents_;
    QString temp_;
    QString downloads_;
    QString config_;
};

} // namespace tessaro
