/*
 * Colours link ranges in a text document and finds the link at a position. The nested Painter
 * reads links_ and color_ straight from its owner, so it has to be gone before the owner's members
 * are. Ranges count from the start of the document, while Qt highlights block by block.
 */
#include "features/chat/message_link_highlighter.h"

#include <QTextDocument>

namespace tessaro {

class MessageLinkHighlighter::Painter final : public QSyntaxHighlighter {
public:
    Painter(MessageLinkHighlighter& owner, QTextDocument* document)
        : QSyntaxHighlighter(document), owner_(owner)
    {
    }

protected:
    // Cuts each link to this block and shifts it to block positions. A link at 8 with length 6
    // covers 8 to 14; in a block from 10 to 20 that leaves 10 to 14, so setFormat(0, 4).
    void highlightBlock(const QString& text) override
    {
        QTextCharFormat format;
        format.setForeground(owner_.color_);
        const int blockStart = currentBlock().position();
        const int blockEnd = blockStart + int(text.size());
        for (const QVariant& value : owner_.links_) {
            const QVariantMap link = value.toMap();
            const int start = link.value(QStringLiteral("start")).toInt();
            const int end = start + link.value(QStringLiteral("length")).toInt();
            const int from = std::max(start, blockStart);
            const int to = std::min(end, blockEnd);
            if (from < to)
                setFormat(from - blockStart, to - from, format);
        }
    }

private:
    MessageLinkHighlighter& owner_;
};

MessageLinkHighlighter::MessageLinkHighlighter(QObject* parent) : QObject(parent) {}

MessageLinkHighlighter::~MessageLinkHighlighter()
{
    delete painter_;
}

void MessageLinkHighlighter::setDocument(QQuickTextDocument* document)
{
    if (document == document_)
        return;
    delete painter_;
    document_ = document;
    if (document_ && document_->textDocument())
        painter_ = new Painter(*this, document_->textDocument());
    emit changed();
}

void MessageLinkHighlighter::setLinks(const QVariantList& links)
{
    if (links == links_)
        return;
    links_ = links;
    // New ranges leave the document's text unchanged, so the highlighter would not run again by
    // itself.
    if (painter_)
        painter_->rehighlight();
    emit changed();
}

QString MessageLinkHighlighter::linkAt(int position) const
{
    for (const QVariant& value : links_) {
        const QVariantMap link = value.toMap();
        const int start = link.value(QStringLiteral("start")).toInt();
        // The end is exclusive: start 5 and length 3 match 5, 6 and 7.
        if (position >= start && position < start + link.value(QStringLiteral("length")).toInt())
            return link.value(QStringLiteral("url")).toString();
    }
    return {};
}

} // namespace tessaro
