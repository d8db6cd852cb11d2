#pragma once

#include "core/media/picked_media.h"
#include "core/platform/provider.h"

#include <QCoroTask>

namespace tessaro {

// The step every picked medium passes before it is sent.
class ImageCompressor {
public:
    virtual ~ImageCompressor() = default;
    virtual QCoro::Task<PickedMedia> compress(PickedMedia media) = 0;
};

// The desktop sends media as they are.
class NoopImageCompressor final : public ImageCompressor {
public:
    QCoro::Task<PickedMedia> compress(PickedMedia media) override;
};

extern const Provider<ImageCompressor> imageCompressorProvider;

} // namespace tessaro
