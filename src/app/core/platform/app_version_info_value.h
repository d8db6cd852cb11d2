#pragma once

#include "core/platform/app_version_info.h"
#include "core/platform/provider.h"
#include "core/util/wait_list.h"

#include <QCoroTask>
#include <QObject>
#include <optional>

namespace tessaro {

class AppVersionSource;

// The installed version as a value that arrives later: read once from the
// source when made, read again whenever the source is replaced. Holds the
// latest answer and signals each new one.
class AppVersionInfoValue : public QObject {
    Q_OBJECT
public:
    explicit AppVersionInfoValue(AppVersionSource& source, QObject* parent = nullptr);
    ~AppVersionInfoValue() override;

    // Nothing until the first read has answered.
    [[nodiscard]] const std::optional<AppVersionInfo>& current() const { return value_; }
    // The current version, once there is one. Throws OwnerGone when this
    // object ends first.
    QCoro::Task<AppVersionInfo> get();
    // Reads the version from another source; an answer of the previous
    // source that comes later is dropped.
    void setSource(AppVersionSource& source);

signals:
    void changed();

private:
    void load();
    QCoro::Task<> readFrom(AppVersionSource& source, quint64 generation);

    AppVersionSource* source_;
    std::optional<AppVersionInfo> value_;
    quint64 generation_ = 0;
    WaitList waiters_;
};

extern const Provider<AppVersionInfoValue> appVersionInfoProvider;

} // namespace tessaro
