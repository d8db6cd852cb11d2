#pragma once

#include "features/melodeck/melodeck_screen_model.h"

#include <QCoroTask>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tessaro {

struct MelodeckHomeState;
enum class MelodeckHomeSection;

// How the home page draws one section: its content, its placeholder while
// it loads, or nothing.
enum class MelodeckSectionLook { content, skeleton, hidden };
[[nodiscard]] MelodeckSectionLook homeSectionLook(const MelodeckHomeState& state,
                                                  MelodeckHomeSection section);

// The music home page: the five sections of the window's home content, the
// banners' songs, playing a section and the pages it leads to.
class MelodeckHomeModel : public MelodeckScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(QVariantList banners READ banners NOTIFY changed)
    Q_PROPERTY(QString dailyTitle READ dailyTitle NOTIFY changed)
    // The first 3 daily and 5 hot songs; a tap plays the whole list.
    Q_PROPERTY(QVariantList daily READ daily NOTIFY changed)
    Q_PROPERTY(QVariantList hot READ hot NOTIFY changed)
    Q_PROPERTY(QVariantList sheets READ sheets NOTIFY changed)
    Q_PROPERTY(QVariantList singers READ singers NOTIFY changed)
    // Each section's look() by its name.
    Q_PROPERTY(QVariantMap looks READ looks NOTIFY changed)

public:
    explicit MelodeckHomeModel(QObject* parent = nullptr);

    [[nodiscard]] bool failed() const;
    [[nodiscard]] bool refreshing() const { return refreshing_; }
    [[nodiscard]] QVariantList banners() const;
    [[nodiscard]] QString dailyTitle() const;
    [[nodiscard]] QVariantList daily() const;
    [[nodiscard]] QVariantList hot() const;
    [[nodiscard]] QVariantList sheets() const;
    [[nodiscard]] QVariantList singers() const;
    [[nodiscard]] QVariantMap looks() const;

    // "content", "skeleton" or "hidden" for "banners", "daily", "hot",
    // "sheets", "singers".
    Q_INVOKABLE QString look(const QString& section) const;
    Q_INVOKABLE void refresh();
    // Plays the whole "daily" or "hot" list, from row.
    Q_INVOKABLE void play(const QString& section, int row = 0);
    Q_INVOKABLE void openBanner(int row);
    Q_INVOKABLE void openSheet(int row);
    Q_INVOKABLE void openSinger(int row);

    // Waits for the banner's song and plays it (for tests).
    QCoro::Task<> playBanner(int row);

protected:
    void attach() override;

private:
    QCoro::Task<> runRefresh();

    bool refreshing_ = false;
};

} // namespace tessaro
