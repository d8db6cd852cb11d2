#pragma once

#include "core/pch.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqml.h>

// The fixtures a third or more of the tests include, with the network and
// window headers behind them: parsed once here instead of in each test.
#include "fake_messaging_server.h"
#include "fake_session_state.h"
#include "log_capture.h"
#include "preference_fixture.h"
#include "qml_harness.h"
#include "task_probe.h"
#include "window_harness.h"
