#include "app/capture/PixelBufferRenderer.h"

#include "platform/foundation/Log.h"

namespace lc {

void PixelBufferRenderer::setSize(int, int) {}

void PixelBufferRenderer::renderFrame(const VideoFrame* frame)
{
    if (!frame)
        return;
    if (!frame->pixelBuffer.isValid()) {
        LC_LOG_DEBUG("[PixelBufferRenderer] Unsupported buffer type: {}", frame->bufferType);
        return;
    }
    if (onFrameReceived)
        onFrameReceived(frame->pixelBuffer, MediaTime{frame->timeStampNs, kNanosecondTimescale});
}

} // namespace lc
