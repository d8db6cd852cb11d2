#pragma once

// Precompiled for every App translation unit: the Qt headers nearly all of them use.
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <QCoroTask>

// The header of QML_ELEMENT and its kin, as the model headers include it: its
// module header brings in all of QtCore, the largest part of parsing a
// translation unit that sees one model.
#include <QtQmlIntegration>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
