#include "platform/webrtc/GstElementCheck.h"

#include "platform/webrtc/GstPeerConnectionFactory.h"
#include "platform/webrtc/GstRef.h"

#include <mutex>

namespace lc {
namespace {

constexpr const char* kCore = "libgstreamer1.0-0";
constexpr const char* kBase = "gstreamer1.0-plugins-base";
constexpr const char* kGood = "gstreamer1.0-plugins-good";
constexpr const char* kBad = "gstreamer1.0-plugins-bad";
constexpr const char* kUgly = "gstreamer1.0-plugins-ugly";
constexpr const char* kLibav = "gstreamer1.0-libav";
constexpr const char* kNice = "gstreamer1.0-nice";

struct KnownElement {
    const char* factory;
    const char* package;
};

// In the order a call uses them, so the first one missing is the one a user would meet first.
constexpr KnownElement kElements[] = {
    {"webrtcbin", kBad},         {"nicesrc", kNice},          {"nicesink", kNice},
    {"dtlssrtpenc", kBad},       {"dtlssrtpdec", kBad},       {"srtpenc", kBad},
    {"srtpdec", kBad},           {"rtpbin", kGood},           {"rtpfunnel", kGood},
    {"rtprtxsend", kGood},       {"rtprtxreceive", kGood},    {"rtpulpfecenc", kGood},
    {"rtpulpfecdec", kGood},     {"rtpredenc", kGood},        {"rtpreddec", kGood},
    {"appsrc", kBase},           {"queue", kCore},            {"capsfilter", kCore},
    {"videoconvert", kBase},     {"x264enc", kUgly},          {"rtph264pay", kGood},
    {"vp8enc", kGood},           {"rtpvp8pay", kGood},        {"vp9enc", kGood},
    {"rtpvp9pay", kGood},        {"audioconvert", kBase},     {"audioresample", kBase},
    {"volume", kBase},           {"opusenc", kBase},          {"rtpopuspay", kGood},
    {"rtph264depay", kGood},     {"h264parse", kBad},         {"avdec_h264", kLibav},
    {"rtpvp8depay", kGood},      {"vp8dec", kGood},           {"rtpvp9depay", kGood},
    {"vp9dec", kGood},           {"appsink", kBase},          {"fakesink", kCore},
};

std::mutex lookupMutex;
GstElementCheck::Lookup& installedLookup()
{
    static GstElementCheck::Lookup lookup;
    return lookup;
}

QString firstElementName(const QString& description)
{
    const QString first = description.section(QLatin1Char('!'), 0, 0).trimmed();
    return first.section(QLatin1Char(' '), 0, 0);
}

} // namespace

std::vector<GstElementCheck::Element> GstElementCheck::requiredElements(const QString& audioSourceDescription)
{
    std::vector<Element> elements;
    for (const auto& known : kElements)
        elements.push_back({QString::fromLatin1(known.factory), QString::fromLatin1(known.package)});
    const QString source = firstElementName(audioSourceDescription);
    if (!source.isEmpty()) {
        QString package;
        if (source == QLatin1String("pulsesrc"))
            package = QString::fromLatin1(kGood);
        else if (source == QLatin1String("audiotestsrc"))
            package = QString::fromLatin1(kBase);
        elements.push_back({source, package});
    }
    return elements;
}

std::optional<PeerConnectionFailure> GstElementCheck::findMissing(const QString& audioSourceDescription)
{
    Lookup lookup;
    {
        std::lock_guard lock(lookupMutex);
        lookup = installedLookup();
    }
    if (!lookup)
        lookup = &GstElementCheck::registryHas;
    for (const auto& element : requiredElements(audioSourceDescription))
        if (!lookup(element.factory))
            return PeerConnectionFailure{PeerConnectionError::MissingComponent, element.factory, element.package};
    return std::nullopt;
}

void GstElementCheck::setLookup(Lookup lookup)
{
    std::lock_guard lock(lookupMutex);
    installedLookup() = std::move(lookup);
}

bool GstElementCheck::registryHas(const QString& factory)
{
    GstPeerConnectionFactory::initializeEngine();
    return static_cast<bool>(
        GstObjectRef<GstElementFactory>::take(gst_element_factory_find(factory.toUtf8().constData())));
}

} // namespace lc
