#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QSyntaxHighlighter>
#include <QVariantList>
#include <QtQmlIntegration>

namespace tessaro {

// Colours the link ranges of a message's plain text inside a read-only
// TextEdit. The text stays plain (nothing in it is read as markup or
// fetched); only the ranges the view model found get the link colour.
class MessageLinkHighlighter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument* document READ document WRITE setDocument NOTIFY changed)
    // [{start, length, url}] in UTF-16 units of the shown text.
    Q_PROPERTY(QVariantList links READ links WRITE setLinks NOTIFY changed)
    Q_PROPERTY(QColor color MEMBER color_ NOTIFY changed)
public:
    explicit MessageLinkHighlighter(QObject* parent = nullptr);
    ~MessageLinkHighlighter() override;

    [[nodiscard]] QQuickTextDocument* document() const { return document_; }
    void setDocument(QQuickTextDocument* document);
    [[nodiscard]] QVariantList links() const { return links_; }
    void setLinks(const QVariantList& links);

    // The address of the link at a text position, or "".
    Q_INVOKABLE QString linkAt(int position) const;

signals:
    void changed();

private:
    class Painter;

    QPointer<QQuickTextDocument> document_;
    QVariantList links_;
    QColor color_{0xFF576B95};
    // Owned by the document too: whichever goes first takes it along.
    QPointer<QSyntaxHighlighter> painter_;
};

} // namespace tessaro
