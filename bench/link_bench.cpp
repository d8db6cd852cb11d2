// Link detection on adversarial message texts of 10k, 20k and 40k characters,
// median of several runs, beside the floor: one plain pass over the same text
// that looks at every character, timed the same way in the same run. Time per
// character should stay flat as the text grows (linear), and 40k characters
// must take well under 100 ms.

#include "core/util/link_parser.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tessaro;

namespace {

struct Case {
    const char* name;
    QString unit;
};

QString textOf(const QString& unit, qsizetype length)
{
    QString text = unit.repeated(length / unit.size() + 1);
    text.truncate(length);
    return text;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double timeMs(const std::function<void()>& work, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

volatile qsizetype sink = 0;

// The floor: read every character once and classify it, as any scanner must.
void plainScan(const QString& text)
{
    qsizetype count = 0;
    for (const QChar c : text)
        if (c.unicode() < 128 && (c.isLetterOrNumber() || c == u'.' || c == u'-'))
            ++count;
    sink = count;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 9;
    const std::vector<Case> cases = {
        {"a.a.a...", QStringLiteral("a.")},
        {"abab...", QStringLiteral("ab")},
        {"<img  repeated", QStringLiteral("<img ")},
        {"a-a-a...", QStringLiteral("a-")},
        {"a.com.a.com... (a tld at every label)", QStringLiteral("a.com.")},
        {"a.b a.b ... (many short runs)", QStringLiteral("a.b ")},
        {"x.com x.com ... (a link every 6 chars)", QStringLiteral("x.com ")},
        {"www.www.www...", QStringLiteral("www.")},
        {"http://http:// ...", QStringLiteral("http:// ")},
        {"me@a.cn me@a.cn ... (skipped e-mails)", QStringLiteral("me@a.cn ")},
        {"中文a.中文b. ... (CJK around labels)", QStringLiteral("中文a.")},
    };
    const qsizetype lengths[] = {10'000, 20'000, 40'000};

    std::printf("link detection, median of %d runs; floor = one plain pass over the same text\n",
                runs);
    std::printf("%-42s %8s %10s %10s %9s %12s\n", "text", "chars", "parse ms", "floor ms",
                "x floor", "ns per char");
    double worst40k = 0;
    for (const auto& c : cases) {
        for (const qsizetype length : lengths) {
            const QString text = textOf(c.unit, length);
            const double parse = timeMs([&] { sink = parseLinkSegments(text).size(); }, runs);
            const double floor = timeMs([&] { plainScan(text); }, runs);
            if (length == 40'000)
                worst40k = std::max(worst40k, parse);
            std::printf("%-42s %8lld %10.3f %10.3f %9.1f %12.1f\n", c.name,
                        static_cast<long long>(length), parse, floor, parse / std::max(floor, 1e-6),
                        parse * 1e6 / static_cast<double>(length));
        }
    }
    std::printf("slowest 40k-character text: %.3f ms (limit: well under 100 ms)\n", worst40k);
    return 0;
}
