#pragma once

#include <QCoroTask>

namespace tessaro {

// Opens the system's settings page of this application. The desktop has no
// such page: it answers false at once and opens nothing.
QCoro::Task<bool> openAppSettings();

} // namespace tessaro
