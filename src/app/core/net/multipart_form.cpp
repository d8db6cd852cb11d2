/*
 * Collects form parts as plain values and turns them into a QHttpMultiPart on demand. The add
 * methods only append and return the form for chaining; build() is const and creates new parts
 * each time, so one description can serve several requests. Files named by path are opened only in
 * build(), which is where a missing one shows.
 */
#include "core/net/multipart_form.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkRequest>

namespace tessaro {
namespace {

// Quoted header parameters cannot hold line breaks or quotes; they are
// written percent-encoded, as browsers do. Other characters go as UTF-8.
QByteArray quoted(const QString& text)
{
    // Replacing single bytes is sound in UTF-8, where these ASCII values never occur inside a
    // longer character. The name a"b comes out as "a%22b"; a percent sign already in the text
    // stays as it is.
    QByteArray out = text.toUtf8();
    out.replace('\r', "%0D");
    out.replace('\n', "%0A");
    out.replace('"', "%22");
    return '"' + out + '"';
}

QByteArray disposition(const QString& name)
{
    return QByteArrayLiteral("form-data; name=") + quoted(name);
}

} // namespace

MultipartForm& MultipartForm::addField(const QString& name, const QString& value)
{
    fields.append({name, value});
    return *this;
}

MultipartForm& MultipartForm::addFile(const QString& name, const QString& fileName,
                                      const QString& filePath, const QByteArray& contentType)
{
    // Just the path is kept, so the file must still be readable at each build().
    files.append({name, fileName, filePath, {}, contentType});
    return *this;
}

MultipartForm& MultipartForm::addBytes(const QString& name, const QString& fileName,
                                       const QByteArray& bytes, const QByteArray& contentType)
{
    files.append({name, fileName, {}, bytes, contentType});
    return *this;
}

std::unique_ptr<QHttpMultiPart> MultipartForm::build() const
{
    auto form = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (const auto& field : fields) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, disposition(field.name));
        part.setBody(field.value.toUtf8());
        form->append(part);
    }
    for (const auto& file : files) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       disposition(file.name) + QByteArrayLiteral("; filename=") +
                           quoted(file.fileName));
        part.setHeader(QNetworkRequest::ContentTypeHeader, file.contentType);
        // An empty path is what marks a part as in-memory, as addBytes() leaves it.
        if (file.filePath.isEmpty()) {
            part.setBody(file.bytes);
        } else {
            // The part does not own its device, so the form does: the file stays open while the
            // body is streamed from it and closes when the form is deleted, also when the throw
            // below discards the form.
            auto* device = new QFile(file.filePath, form.get());
            if (!device->open(QIODevice::ReadOnly))
                throw FormFileError(file.fileName);
            part.setBodyDevice(device);
        }
        form->append(part);
    }
    return form;
}

// Files are left out and nothing is escaped, so the result suits reading rather than parsing: a=1
// and b=2 give "a=1 b=2".
QString MultipartForm::fieldsText() const
{
    QStringList parts;
    parts.reserve(fields.size());
    for (const auto& field : fields)
        parts.append(field.name + u'=' + field.value);
    return parts.join(u' ');
}

} // namespace tessaro
