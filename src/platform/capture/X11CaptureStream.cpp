#include "platform/capture/X11CaptureStream.h"

#include "platform/capture/FrameConverter.h"
#include "platform/capture/X11WindowMask.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/SerialQueue.h"

// Xlib defines macros (Bool, Status, None) that clash with Qt: its headers come last.
#include "platform/x11/X11Support.h"
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace lc {
namespace {

constexpr int kDefaultRate = 30;

// An XShm image of one size, attached to the connection; falls back to XGetImage without XShm.
class ShmImage {
public:
    explicit ShmImage(Display* display) : display_(display) { useShm_ = XShmQueryExtension(display); }
    ~ShmImage() { release(); }

    // The drawable's pixels at (x, y), width x height; none on failure (the drawable went away).
    // `shmAllowed` false for drawables of another depth than the screen's (ARGB windows).
    XImage* grab(Drawable drawable, int x, int y, int width, int height, bool shmAllowed = true)
    {
        if (!useShm_ || !shmAllowed) {
            if (plain_)
                XDestroyImage(plain_);
            x11::ErrorTrap trap(display_);
            plain_ = XGetImage(display_, drawable, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                               AllPlanes, ZPixmap);
            if (trap.sync() != 0 && plain_) {
                XDestroyImage(plain_);
                plain_ = nullptr;
            }
            return withColourMasks(plain_);
        }
        if (!image_ || image_->width != width || image_->height != height)
            allocate(width, height);
        if (!image_)
            return nullptr;
        x11::ErrorTrap trap(display_);
        const bool ok = XShmGetImage(display_, drawable, image_, x, y, AllPlanes);
        return ok && trap.sync() == 0 ? withColourMasks(image_) : nullptr;
    }

private:
    // Both reads take the colour masks from the drawable's visual, and a pixmap (a redirected window's)
    // has none: its image comes with no masks at all. Its pixels are in the order of the screen's own
    // visual, as with every true-colour visual an X server offers, so that visual's masks stand in.
    XImage* withColourMasks(XImage* image) const
    {
        if (image && image->red_mask == 0 && image->green_mask == 0 && image->blue_mask == 0) {
            const Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
            image->red_mask = visual->red_mask;
            image->green_mask = visual->green_mask;
            image->blue_mask = visual->blue_mask;
        }
        return image;
    }

    void allocate(int width, int height)
    {
        release();
        const int screen = DefaultScreen(display_);
        image_ = XShmCreateImage(display_, DefaultVisual(display_, screen), static_cast<unsigned>(DefaultDepth(display_, screen)),
                                 ZPixmap, nullptr, &info_, static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (!image_)
            return;
        info_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image_->bytes_per_line) * image_->height, IPC_CREAT | 0600);
        if (info_.shmid < 0) {
            XDestroyImage(image_);
            image_ = nullptr;
            return;
        }
        info_.shmaddr = image_->data = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
        info_.readOnly = False;
        XShmAttach(display_, &info_);
        XSync(display_, False);
        // Marked for removal now: the segment goes away with the last detach, also after a crash.
        shmctl(info_.shmid, IPC_RMID, nullptr);
    }

    void release()
    {
        if (image_) {
            XShmDetach(display_, &info_);
            XSync(display_, False);
            image_->data = nullptr;
            XDestroyImage(image_);
            shmdt(info_.shmaddr);
            image_ = nullptr;
        }
        if (plain_) {
            XDestroyImage(plain_);
            plain_ = nullptr;
        }
    }

    Display* display_;
    bool useShm_ = false;
    XShmSegmentInfo info_ {};
    XImage* image_ = nullptr;
    XImage* plain_ = nullptr;
};

} // namespace

// Everything that lives on the capture thread.
struct X11CaptureStream::Grabber {
    Display* display = nullptr;
    // Two images, grabbed into in turn: one is converted while the other is filled.
    std::unique_ptr<ShmImage> images[2];
    int nextImage = 0;
    // Used only on the conversion queue, which converts the last grab while the next one goes into the
    // other image: one conversion at a time (see run()).
    FrameConverter converter;
    std::unique_ptr<SerialQueue> conversion = std::make_unique<SerialQueue>(QStringLiteral("capture.x11.convert"));
    int damageEvent = 0;
    int damageError = 0;
    bool hasDamage = false;
    bool hasComposite = false;
    Window window = None;
    Damage damage = None;
    Pixmap pixmap = None;
    QSize pixmapSize;
    bool dirty = true;
    bool watchingStack = false;
    x11::StackChanges stackChanges;
    // Top-level windows made while the stack is watched, and when. The server gives a new window the
    // number of one that has gone, so a window made after a filter's list was read is hidden even where
    // its number is among the shown ones, until a list read after it names it.
    std::map<Window, qint64> madeAtNs;
    std::set<quint32> vouchedShown;

    ~Grabber()
    {
        // The picture in conversion lives in one of the images.
        conversion.reset();
        release();
        images[0].reset();
        images[1].reset();
        x11::closeDisplay(display);
    }

    ShmImage& image() { return *images[nextImage]; }

    void release()
    {
        if (!display)
            return;
        x11::ErrorTrap trap(display);
        if (pixmap)
            XFreePixmap(display, pixmap);
        if (damage)
            XDamageDestroy(display, damage);
        if (window)
            XCompositeUnredirectWindow(display, window, CompositeRedirectAutomatic);
        pixmap = None;
        damage = None;
        window = None;
        pixmapSize = {};
        dirty = true;
    }

    void follow(const ContentFilter& filter)
    {
        release();
        if (filter.kind() != ContentFilter::Kind::window || !hasComposite)
            return;
        x11::ErrorTrap trap(display);
        window = static_cast<Window>(filter.window().windowID);
        // Redirection keeps the window's own pixels in a pixmap, also where other windows cover it.
        XCompositeRedirectWindow(display, window, CompositeRedirectAutomatic);
        if (hasDamage)
            damage = XDamageCreate(display, window, XDamageReportNonEmpty);
        if (trap.sync() != 0)
            LC_LOG_DEBUG("[Capture] window {} cannot be followed", filter.window().windowID);
    }

    // Takes the damage notices queued so far, and what changed among the top-level windows while
    // they are watched.
    void readEvents()
    {
        const Window root = DefaultRootWindow(display);
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (hasDamage && event.type == damageEvent + XDamageNotify) {
                dirty = true;
                x11::ErrorTrap trap(display);
                XDamageSubtract(display, reinterpret_cast<XDamageNotifyEvent*>(&event)->damage, None, None);
                continue;
            }
            switch (event.type) {
            case ConfigureNotify:
                if (event.xconfigure.event == root) {
                    const XConfigureEvent& e = event.xconfigure;
                    stackChanges.windows.insert(e.window);
                    stackChanges.areas += QRect(e.x, e.y, e.width + 2 * e.border_width, e.height + 2 * e.border_width);
                }
                break;
            case CreateNotify:
                if (event.xcreatewindow.parent == root)
                    madeAtNs[event.xcreatewindow.window] = captureClockNowNs();
                break;
            case MapNotify:
                if (event.xmap.event == root)
                    stackChanges.windows.insert(event.xmap.window);
                break;
            case UnmapNotify:
                if (event.xunmap.event == root)
                    stackChanges.windows.insert(event.xunmap.window);
                break;
            case CirculateNotify:
                if (event.xcirculate.event == root)
                    stackChanges.windows.insert(event.xcirculate.window);
                break;
            case ReparentNotify:
                if (event.xreparent.event == root)
                    stackChanges.windows.insert(event.xreparent.window);
                break;
            default:
                break;
            }
        }
    }

    // Top-level windows are watched (restacked, moved, mapped) while some must be hidden.
    void watchStack(bool on)
    {
        if (on == watchingStack)
            return;
        watchingStack = on;
        XSelectInput(display, DefaultRootWindow(display), on ? SubstructureNotifyMask : NoEventMask);
        stackChanges = {};
    }

    // The filter's shown windows less those made since its list was read.
    const std::set<quint32>& shownNow(const ContentFilter& filter)
    {
        const std::set<quint32>& shown = *filter.shownWindowIDs();
        std::erase_if(madeAtNs, [&](const auto& made) { return made.second < filter.shownListedAtNs(); });
        if (std::none_of(madeAtNs.begin(), madeAtNs.end(), [&](const auto& made) { return shown.count(made.first); }))
            return shown;
        vouchedShown = shown;
        for (const auto& made : madeAtNs)
            vouchedShown.erase(static_cast<quint32>(made.first));
        return vouchedShown;
    }

    XImage* grabWindow()
    {
        XWindowAttributes attributes {};
        x11::ErrorTrap trap(display);
        if (!XGetWindowAttributes(display, window, &attributes) || trap.sync() != 0 || attributes.map_state != IsViewable)
            return nullptr;
        const QSize size(attributes.width, attributes.height);
        if (!pixmap || size != pixmapSize) {
            if (pixmap)
                XFreePixmap(display, pixmap);
            pixmap = XCompositeNameWindowPixmap(display, window);
            if (trap.sync() != 0) {
                pixmap = None;
                return nullptr;
            }
            pixmapSize = size;
            dirty = true;
        }
        return image().grab(pixmap, 0, 0, size.width(), size.height(), attributes.depth == DefaultDepth(display, DefaultScreen(display)));
    }
};

X11CaptureStream::X11CaptureStream(ContentFilter filter, StreamConfiguration configuration)
    : filter_(std::move(filter)), configuration_(configuration)
{
}

X11CaptureStream::~X11CaptureStream()
{
    end();
}

std::optional<CaptureError> X11CaptureStream::addStreamOutput(const std::shared_ptr<CaptureStreamOutput>& output,
                                                              CaptureOutputType type)
{
    // X11 carries no sound; an audio output is accepted and never called, as for a silent source.
    if (type == CaptureOutputType::screen) {
        std::lock_guard lock(mutex_);
        screenOutput_ = output;
    }
    return std::nullopt;
}

void X11CaptureStream::startCapture()
{
    std::lock_guard lock(mutex_);
    if (thread_.joinable() || stopping_)
        return;
    thread_ = std::thread([this] { run(); });
}

void X11CaptureStream::end()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void X11CaptureStream::stopCapture(Completion completion)
{
    end();
    complete(std::move(completion));
}

void X11CaptureStream::updateConfiguration(const StreamConfiguration& configuration, Completion completion)
{
    {
        std::lock_guard lock(mutex_);
        configuration_ = configuration;
        settingsChanged_ = true;
    }
    wake_.notify_all();
    complete(std::move(completion));
}

void X11CaptureStream::updateContentFilter(const ContentFilter& filter, Completion completion)
{
    {
        std::lock_guard lock(mutex_);
        filter_ = filter;
        settingsChanged_ = true;
    }
    wake_.notify_all();
    complete(std::move(completion));
}

void X11CaptureStream::stopWithError(const QString& description)
{
    std::shared_ptr<CaptureStreamOutput> output;
    {
        std::lock_guard lock(mutex_);
        output = screenOutput_.lock();
    }
    if (output)
        output->streamDidStopWithError({1, description});
}

void X11CaptureStream::run()
{
    Grabber grabber;
    grabber.display = x11::openDisplay();
    if (!grabber.display) {
        stopWithError(QStringLiteral("cannot open the X display"));
        return;
    }
    Display* dpy = grabber.display;
    {
        // Each extension's first request enters the connection in that extension's shared list.
        const auto lock = x11::lockConnections();
        grabber.images[0] = std::make_unique<ShmImage>(dpy);
        grabber.images[1] = std::make_unique<ShmImage>(dpy);
        grabber.hasDamage = XDamageQueryExtension(dpy, &grabber.damageEvent, &grabber.damageError);
        int compositeEvent = 0;
        int compositeError = 0;
        grabber.hasComposite = XCompositeQueryExtension(dpy, &compositeEvent, &compositeError);
    }

    ContentFilter filter;
    StreamConfiguration configuration;
    auto next = std::chrono::steady_clock::now();
    while (true) {
        bool changed = false;
        {
            std::unique_lock lock(mutex_);
            wake_.wait_until(lock, next, [this] { return stopping_ || settingsChanged_; });
            if (stopping_)
                break;
            if (settingsChanged_) {
                changed = filter_.kind() != filter.kind() || filter_.window().windowID != filter.window().windowID;
                filter = filter_;
                configuration = configuration_;
                settingsChanged_ = false;
                grabber.dirty = true;
            }
        }
        if (changed || (filter.kind() == ContentFilter::Kind::window && grabber.window == None))
            grabber.follow(filter);
        const int rate = configuration.minimumFrameIntervalRate > 0 ? configuration.minimumFrameIntervalRate : kDefaultRate;
        next = std::max(next + std::chrono::nanoseconds(1'000'000'000 / rate), std::chrono::steady_clock::now());

        grabber.readEvents();
        XImage* picture = nullptr;
        if (filter.kind() == ContentFilter::Kind::window) {
            // Without damage reports every tick grabs; with them only a changed window does.
            if (!grabber.hasDamage || grabber.dirty)
                picture = grabber.grabWindow();
        } else {
            const QRect area = filter.display().frame;
            // With windows to hide, the layout is read before and after the grab, and the windows
            // restacked, moved or mapped in between (told by the server's events, so that one raised
            // and lowered again during the grab is caught too) are blanked as well.
            std::optional<x11::WindowLayout> before;
            grabber.watchStack(filter.shownWindowIDs().has_value());
            if (filter.shownWindowIDs()) {
                grabber.stackChanges = {};
                before = x11::readWindowLayout(dpy, grabber.shownNow(filter));
            }
            picture = grabber.image().grab(DefaultRootWindow(dpy), area.x(), area.y(), area.width(), area.height());
            if (picture && before && picture->bits_per_pixel == 32) {
                // The reading's replies come after the events of every change made before it.
                const x11::WindowLayout after = x11::readWindowLayout(dpy, grabber.shownNow(filter));
                grabber.readEvents();
                x11::blankHiddenWindows(picture, area.topLeft(), *before, after, grabber.stackChanges);
            }
        }
        if (!picture && x11::serverLost(dpy)) {
            LC_LOG_INFO("[Capture] the X display went away");
            stopWithError(QStringLiteral("the X display went away"));
            break;
        }
        if (!picture || picture->bits_per_pixel != 32)
            continue;
        grabber.dirty = false;
        const qint64 stamp = captureClockNowNs();
        grabber.nextImage ^= 1;
        const auto layout = picture->red_mask == 0xff0000 ? SourcePixelLayout::BGRX : SourcePixelLayout::RGBX;
        const Picture grabbed {reinterpret_cast<const uint8_t*>(picture->data), picture->bytes_per_line,
                               picture->width, picture->height, layout};
        // The conversion before has read the image the next grab goes into once it has ended.
        grabber.conversion->sync([] {});
        grabber.conversion->async([this, &grabber, grabbed, stamp, configuration] {
            deliver(grabber.converter, grabbed, stamp, configuration);
        });
    }
}

void X11CaptureStream::deliver(FrameConverter& converter, const Picture& picture, qint64 stamp,
                               const StreamConfiguration& configuration)
{
    const int outWidth = configuration.width > 0 ? configuration.width : picture.width;
    const int outHeight = configuration.height > 0 ? configuration.height : picture.height;
    CaptureSample sample;
    sample.imageBuffer = configuration.preservesAspectRatio
                             ? converter.convertFitted(picture.pixels, picture.stride, picture.width, picture.height,
                                                       picture.layout, outWidth, outHeight, configuration.pixelFormat)
                             : converter.convert(picture.pixels, picture.stride, picture.width, picture.height,
                                                 picture.layout, outWidth, outHeight, configuration.pixelFormat);
    if (!sample.hasImageBuffer())
        return;
    sample.presentationTimeNs = stamp;
    sample.imageBuffer.setTimestampUs(stamp / 1000);
    std::shared_ptr<CaptureStreamOutput> output;
    {
        std::lock_guard lock(mutex_);
        output = screenOutput_.lock();
    }
    if (output) {
        output->streamDidOutputSample(sample);
        ++framesDelivered_;
    }
}

} // namespace lc
