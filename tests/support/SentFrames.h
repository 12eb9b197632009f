#pragma once

// What the board would get from a screen cast: a video source to hand to the recorder that keeps, for
// every frame (NV12, the captured area at its own size), the mean luma of a few watched areas and the
// share of their pixels whose luma lies in a band. Luma 16 is black, pure green about 145, white 235.

#include "platform/webrtc/MediaStream.h"

#include <QRect>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace lc::test {

class SentFrames {
public:
    // `areas` are in pixels of the frame.
    explicit SentFrames(std::vector<QRect> areas = {}) : areas_(std::move(areas))
    {
        source->setConsumer([this](const PixelBuffer& frame) {
            std::lock_guard lock(mutex_);
            std::vector<double> values;
            std::vector<double> shares;
            for (const QRect& area : areas_) {
                values.push_back(luma(frame, area));
                shares.push_back(shareInBand(frame, area, band_.first, band_.second));
            }
            lumas_.push_back(std::move(values));
            shares_.push_back(std::move(shares));
            lastSize_ = QSize(frame.width(), frame.height());
        });
    }
    ~SentFrames() { source->setConsumer({}); }

    void watch(std::vector<QRect> areas)
    {
        std::lock_guard lock(mutex_);
        areas_ = std::move(areas);
    }
    // Lumas from `low` to `high` count as in the band (pure green by default).
    void setBand(int low, int high)
    {
        std::lock_guard lock(mutex_);
        band_ = {low, high};
    }
    // The share of pixels in the band in frame `index`, one per watched area.
    std::vector<double> bandAt(size_t index)
    {
        std::lock_guard lock(mutex_);
        return shares_.at(index);
    }
    size_t count()
    {
        std::lock_guard lock(mutex_);
        return lumas_.size();
    }
    // The lumas of frame `index`, one per watched area.
    std::vector<double> at(size_t index)
    {
        std::lock_guard lock(mutex_);
        return lumas_.at(index);
    }
    std::vector<double> last()
    {
        std::lock_guard lock(mutex_);
        return lumas_.empty() ? std::vector<double>() : lumas_.back();
    }
    QSize lastSize()
    {
        std::lock_guard lock(mutex_);
        return lastSize_;
    }
    static double luma(const PixelBuffer& frame, const QRect& rect)
    {
        double sum = 0;
        int n = 0;
        const QRect inside = rect.intersected(QRect(0, 0, frame.width(), frame.height()));
        for (int y = inside.top(); y <= inside.bottom(); y += 4)
            for (int x = inside.left(); x <= inside.right(); x += 4) {
                sum += frame.plane(0)[static_cast<size_t>(y) * static_cast<size_t>(frame.stride(0)) + static_cast<size_t>(x)];
                ++n;
            }
        return n ? sum / n : -1;
    }

    static double shareInBand(const PixelBuffer& frame, const QRect& rect, int low, int high)
    {
        int in = 0;
        int n = 0;
        const QRect inside = rect.intersected(QRect(0, 0, frame.width(), frame.height()));
        for (int y = inside.top(); y <= inside.bottom(); y += 2)
            for (int x = inside.left(); x <= inside.right(); x += 2) {
                const int value = frame.plane(0)[static_cast<size_t>(y) * static_cast<size_t>(frame.stride(0)) + static_cast<size_t>(x)];
                in += value >= low && value <= high;
                ++n;
            }
        return n ? static_cast<double>(in) / n : 0;
    }

    std::shared_ptr<VideoSource> source = std::make_shared<VideoSource>();

private:
    std::mutex mutex_;
    std::vector<QRect> areas_;
    std::vector<std::vector<double>> lumas_;
    std::vector<std::vector<double>> shares_;
    std::pair<int, int> band_{120, 185};
    QSize lastSize_;
};

} // namespace lc::test
