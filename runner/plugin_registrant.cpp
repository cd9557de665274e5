#include "plugin_registrant.h"

#include "core_services/core_services_plugin.h"
#include "emoji_picker/emoji_picker_plugin.h"
#include "file_selection/file_selection_plugin.h"
#include "local_auth/local_auth_plugin.h"
#include "media_module/media_module.h"
#include "url_launcher/url_launcher_plugin.h"

#include "palvo/facilities.h"
#include "palvo/plugin_registrar.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <dlfcn.h>
#include <mutex>

Q_LOGGING_CATEGORY(lcPlugins, "palvo.runner.plugins")

namespace {

/// The folder of our shared libraries as the dynamic linker found them: the one holding the
/// facility interfaces, which the module is built and installed beside. A bare name is not
/// enough: dlopen searches the caller's run path, and under a sanitizer the caller is the
/// sanitizer's own library.
QString libraryFolder()
{
    Dl_info info{};
    if (dladdr(&palvo::AudioPlaybackFacility::staticMetaObject, &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
}

/// The media module's lookup, loaded on the first call (nullptr when it cannot be). Safe
/// on any thread: a request of one of its facilities loads it on a worker, and a lookup on
/// the UI thread meanwhile waits for that load instead of starting another.
PalvoMediaPluginLookupFn mediaModule()
{
    static std::once_flag once;
    static PalvoMediaPluginLookupFn lookup = nullptr;
    std::call_once(once, [] {
        // Beside the program first, then beside our other libraries; else where the dynamic
        // linker finds them.
        const QString beside = QDir(QCoreApplication::applicationDirPath())
                                   .filePath(QStringLiteral("lib/") + QLatin1String(PALVO_MEDIA_MODULE_FILE));
        const QString ours = libraryFolder();
        const QString besideOurs = ours.isEmpty() ? QString() : QDir(ours).filePath(QLatin1String(PALVO_MEDIA_MODULE_FILE));
        void *module = nullptr;
        for (const QString &path : {beside, besideOurs}) {
            if (!module && !path.isEmpty() && QFile::exists(path))
                module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        }
        if (!module)
            module = dlopen(PALVO_MEDIA_MODULE_FILE, RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            qCWarning(lcPlugins) << "the media plug-ins could not be loaded:" << dlerror();
            return;
        }
        // Kept for the life of the process: its facilities live until the engine's teardown.
        lookup = reinterpret_cast<PalvoMediaPluginLookupFn>(dlsym(module, PALVO_MEDIA_PLUGIN_LOOKUP_SYMBOL));
        if (!lookup)
            qCWarning(lcPlugins) << "the media plug-ins' module has no entry";
    });
    return lookup;
}

/// Registers a plug-in of the media module: its facility is published when the
/// application first asks for it, and the module is loaded then. Its fifty libraries take
/// tens of milliseconds to load and relocate and about 12 MB once resident, so nothing
/// loads them before a tone, a voice note, a call or a location needs them; a request
/// that does not wait loads them on a worker.
template <const char *const *Channel>
void registerFromMediaModule(DesktopPluginRegistrar *registrar)
{
    if (!registrar)
        return;
    registrar->publishFacilityOnDemand(QString::fromLatin1(*Channel), [registrar] {
        const PalvoMediaPluginLookupFn lookup = mediaModule();
        const QByteArray name = registrar->name().toUtf8();
        if (const PalvoPluginEntryFn entry = lookup ? lookup(name.constData()) : nullptr)
            entry(registrar);
        else
            qCWarning(lcPlugins) << "no media plug-in" << name;
    }, [] { mediaModule(); });
}

constexpr const char *kAudioPlayback = palvo::facility::kAudioPlayback;
constexpr const char *kWebRtc = palvo::facility::kWebRtc;
constexpr const char *kGeolocation = palvo::facility::kGeolocation;
constexpr const char *kAudioRecording = palvo::facility::kAudioRecording;

struct PluginEntry {
    const char *registrarName;
    void (*registerPlugin)(DesktopPluginRegistrar *registrar);
};

// The order is fixed: each plug-in may rely on the ones before it having registered.
constexpr PluginEntry kPlugins[] = {
    {"AudioPlaybackPlugin", registerFromMediaModule<&kAudioPlayback>},
    {"EmojiPickerPlugin", RegisterEmojiPickerPlugin},
    {"FileSelectionPlugin", RegisterFileSelectionPlugin},
    {"CoreServicesPlugin", RegisterCoreServicesPlugin},
    {"WebRtcPlugin", registerFromMediaModule<&kWebRtc>},
    {"GeolocationPlugin", registerFromMediaModule<&kGeolocation>},
    {"LocalAuthenticationPlugin", RegisterLocalAuthenticationPlugin},
    {"AudioRecordingPlugin", registerFromMediaModule<&kAudioRecording>},
    {"UrlLaunchingPlugin", RegisterUrlLaunchingPlugin},
};

} // namespace

void RegisterAllPlugins(DesktopEngineRef engine)
{
    for (const PluginEntry &plugin : kPlugins)
        plugin.registerPlugin(DesktopEngineGetPluginRegistrar(engine, plugin.registrarName));
}

QStringList pluginRegistrarNames()
{
    QStringList names;
    for (const PluginEntry &plugin : kPlugins)
        names << QString::fromLatin1(plugin.registrarName);
    return names;
}
