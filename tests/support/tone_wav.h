#pragma once

#include <QByteArray>
#include <QtEndian>
#include <cmath>

namespace tessaro::test {

// A 660 Hz tone of ms milliseconds as a 16-bit mono 8 kHz WAV file: real
// audio that every decoder reads, made here instead of committed.
inline QByteArray toneWav(int ms)
{
    constexpr int rate = 8000;
    const int samples = rate * ms / 1000;
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i)
        qToLittleEndian<qint16>(qint16(8000 * std::sin(2 * M_PI * 660 * i / rate)),
                                pcm.data() + 2 * i);
    QByteArray wav;
    const auto u32 = [&wav](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wav.append(b, 4);
    };
    const auto u16 = [&wav](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wav.append(b, 2);
    };
    wav.append("RIFF");
    u32(36 + pcm.size());
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    wav.append("data");
    u32(pcm.size());
    return wav + pcm;
}

} // namespace tessaro::test
