#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tessaro {

// The slot under a pointer at y in a bar of height h split into n equal
// slots: clamped to the first and last slot; nothing when h is not above 0
// or there is at most one slot (only the top arrow).
[[nodiscard]] std::optional<int> indexBarSlot(qreal y, qreal h, int n);

// The side index bar of the contacts page: slots "↑" then the letters. A
// pointer on a slot jumps to its letter (or to the top) once: the slot acted
// on last is remembered for the life of the bar, so moving within it, or
// tapping it again, does nothing.
class ContactIndexBarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList letters READ letters WRITE setLetters NOTIFY slotsChanged)
    Q_PROPERTY(QStringList slotTexts READ slotTexts NOTIFY slotsChanged)

public:
    static inline const QString kTopSlot = QStringLiteral("↑");

    explicit ContactIndexBarModel(QObject* parent = nullptr);

    [[nodiscard]] QStringList letters() const { return letters_; }
    void setLetters(const QStringList& letters);
    // "↑" and the letters; empty without letters.
    [[nodiscard]] QStringList slotTexts() const;
    [[nodiscard]] QString current() const { return current_; }

    // The pointer is at y of the slot area's height h.
    Q_INVOKABLE void handle(qreal y, qreal h);

signals:
    void slotsChanged();
    void jump(const QString& letter);
    void top();

private:
    QStringList letters_;
    QString current_;
};

} // namespace tessaro
