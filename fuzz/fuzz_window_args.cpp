// A child window's arguments. Property: what decodes encodes to a text that
// decodes to the same arguments.
#include "core/platform/desktop_window_args.h"
#include "fuzz_common.h"

#include <QCoreApplication>

using namespace tessaro;
using namespace tessaro::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = textOf(data, size);
    const std::optional<DesktopWindowArgs> args = DesktopWindowArgs::decode(text);
    if (!args)
        return 0;
    const QString encoded = args->encode();
    const std::optional<DesktopWindowArgs> again = DesktopWindowArgs::decode(encoded);
    require(again.has_value() && *again == *args, "decode(encode(args)) == args",
            text + QStringLiteral(" -> ") + encoded);
    return 0;
}
