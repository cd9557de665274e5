/*
 * When built with the media engine, creates the WebRTC facility, publishes it under the WebRTC
 * name and deletes it from the registrar's destruction handler; otherwise it only logs that calls
 * are unavailable.
 */
#include "webrtc_plugin/webrtc_plugin.h"

#include "palvo/facilities.h"
#include "palvo/plugin_registrar.h"

#include <QLoggingCategory>
#include <QPointer>

#ifdef PALVO_HAVE_RTC
#include "rtc/gst_facility.h"
#endif

Q_LOGGING_CATEGORY(lcWebRtcPlugin, "palvo.plugins.webrtc")

void RegisterWebRtcPlugin(DesktopPluginRegistrar *registrar)
{
    if (!registrar)
        return;
#ifdef PALVO_HAVE_RTC
    // The media engine marshals its GStreamer threads to the UI thread itself.
    QPointer<QObject> facility = palvo::rtc::createWebRtcFacility(nullptr);
    if (!facility) {
        qCWarning(lcWebRtcPlugin) << "the media engine could not be created";
        return;
    }
    registrar->publishFacility(QString::fromLatin1(palvo::facility::kWebRtc), facility);
    // If the object is already gone, the QPointer yields null and the delete does nothing.
    registrar->setDestructionHandler([facility] { delete facility.data(); });
#else
    qCInfo(lcWebRtcPlugin) << "built without the media engine: no calls";
#endif
}
