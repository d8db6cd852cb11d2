/*
 * Hands each picked medium back unchanged; the provider creates this pass-through step when an
 * image compressor is read.
 */
#include "core/media/image_compressor.h"

#include <memory>

namespace tessaro {

QCoro::Task<PickedMedia> NoopImageCompressor::compress(PickedMedia media)
{
    co_return media;
}

const Provider<ImageCompressor> imageCompressorProvider{
    QStringLiteral("imageCompressor"),
    [](WindowContainer&) { return std::make_unique<NoopImageCompressor>(); }};

} // namespace tessaro
