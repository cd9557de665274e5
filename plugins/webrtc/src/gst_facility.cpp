#include "rtc/gst_facility.h"

#include "gst_engine.h"

#include <memory>

namespace palvo::rtc {

namespace {

class GstWebRtcFacility : public WebRtcFacility {
public:
    using WebRtcFacility::WebRtcFacility;

    // GStreamer starts with the first call, not with the program.
    Engine *engine() override
    {
        if (!m_engine)
            m_engine = std::make_unique<GstEngine>(GstEngineOptions::fromEnvironment());
        return m_engine.get();
    }

private:
    std::unique_ptr<GstEngine> m_engine;
};

} // namespace

QObject *createWebRtcFacility(QObject *parent)
{
    return new GstWebRtcFacility(parent);
}

} // namespace palvo::rtc
