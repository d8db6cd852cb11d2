#pragma once

#include "fake_messaging_server.h"
#include "fake_session_state.h"
#include "fake_sfu_state.h"

// For trying by hand how clients come through the SFU's failures: a POST to
// "/debug/sfu-fail?account=<demo user>&operation=<one of the nine>&times=<n>&code=<code>"
// makes that user's next n calls of the operation fail with that code in
// the envelope (operation subscribe, times 1 and code 4005 unless given),
// as that client's own path to the service would fail. Others' calls pass.
void addSfuFaultSwitch(tessaro::test::FakeMessagingServer& server,
                       const tessaro::test::FakeSessionState& session,
                       tessaro::test::FakeSfuState& sfu);
