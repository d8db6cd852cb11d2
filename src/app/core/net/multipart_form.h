#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <stdexcept>

class QHttpMultiPart;

namespace tessaro {

// A multipart/form-data body described as values, so that every attempt of a
// request can send a fresh copy (a sent form is consumed).
struct MultipartForm {
    struct Field {
        QString name;
        QString value;
    };
    struct File {
        QString name;
        QString fileName;
        // Read from disk when set, else bytes are sent.
        QString filePath;
        QByteArray bytes;
        QByteArray contentType = QByteArrayLiteral("application/octet-stream");
    };

    QList<Field> fields;
    QList<File> files;

    MultipartForm& addField(const QString& name, const QString& value);
    MultipartForm& addFile(const QString& name, const QString& fileName, const QString& filePath,
                           const QByteArray& contentType = "application/octet-stream");
    MultipartForm& addBytes(const QString& name, const QString& fileName, const QByteArray& bytes,
                            const QByteArray& contentType = "application/octet-stream");

    // Text fields first, then files, in the order they were added. Throws
    // FormFileError when a file cannot be opened.
    [[nodiscard]] std::unique_ptr<QHttpMultiPart> build() const;
    // The text fields as "name=value", joined by blanks.
    [[nodiscard]] QString fieldsText() const;
};

class FormFileError : public std::runtime_error {
public:
    explicit FormFileError(const QString& fileName)
        : std::runtime_error("cannot read the file to upload: " + fileName.toStdString())
    {}
};

} // namespace tessaro
