#pragma once

#include <QCoroTask>
#include <QString>

namespace tessaro {

// The length of the video at a local path in whole seconds, read from the
// file itself off the main thread; 0 when it cannot be read.
QCoro::Task<int> videoLengthSeconds(QString path);

} // namespace tessaro
