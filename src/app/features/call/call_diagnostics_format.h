#pragma once

#include "core/i18n/translate.h"
#include "domain/call/call_diagnostics.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

namespace tessaro {

// The lines of the call diagnostics sheet, from one snapshot. Labels come
// through translate; figures are written as the sheet shows them.

// "—" when absent; from 1000 on one decimal and "Mbps" (1000 -> "1.0Mbps"),
// below the nearest whole number and "kbps" (999.6 -> "1000kbps").
[[nodiscard]] QString formatDiagnosticsRate(std::optional<double> kbps);

// "host 2 / srflx 1" in the order host, srflx, prflx, relay, unknown; the
// "none" label when no kind has a count.
[[nodiscard]] QString diagnosticsKindsText(const OrderedCounts<IceCandidateKind>& counts,
                                           const Translate& translate);

// "<video or voice call> · <caller or callee> · <peer>"; empty before a call.
[[nodiscard]] QString diagnosticsSubtitle(const CallDiagnostics& d, const Translate& translate);
[[nodiscard]] QString diagnosticsCandidatesLine(const CallDiagnostics& d, const Translate& translate);
// The no-sample line, or the route, RTT, rate and loss lines.
[[nodiscard]] QStringList diagnosticsConnectionLines(const CallDiagnostics& d,
                                                     const Translate& translate);
// Sent counts, then " ｜ " and the failed ones when any failed.
[[nodiscard]] QString diagnosticsSignalsLine(const CallDiagnostics& d, const Translate& translate);
// "+1.25s  text", oldest first.
[[nodiscard]] QStringList diagnosticsTimeline(const CallDiagnostics& d);
// Green when connected, orange when the last sample went through a relay, else grey.
[[nodiscard]] QColor diagnosticsHintColor(const CallDiagnostics& d);

} // namespace tessaro
