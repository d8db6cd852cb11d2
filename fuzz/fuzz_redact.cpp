// Secret masking. Property: whatever comes before it on the text, a secret
// planted on a line of its own never survives, in any of the listed forms.
#include "core/util/redact.h"
#include "fuzz_common.h"

using namespace tessaro;
using namespace tessaro::fuzz;

namespace {

const QString kSecret = QStringLiteral("Pl4nt3dS3cr3t");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = textOf(data, size);
    (void)redactSecrets(text);
    (void)redactSecrets(text, {.maskCode = true});
    const QStringList plants = {
        QStringLiteral(R"({"token":"%1"})"),
        QStringLiteral(R"(x {"password":"ab\"%1"})"),
        QStringLiteral(R"(\"authToken\":\"%1\")"),
        QStringLiteral("password=%1&a=1"),
        QStringLiteral("Authorization: Bearer %1"),
        QStringLiteral("x-api-key: %1"),
        QStringLiteral("sent Bearer %1 on"),
    };
    for (const QString& plant : plants) {
        const QString planted = text + u'\n' + plant.arg(kSecret) + u'\n' + text;
        const QString out = redactSecrets(planted);
        require(!out.contains(kSecret), "a planted secret is masked", out.right(300));
    }
    return 0;
}
