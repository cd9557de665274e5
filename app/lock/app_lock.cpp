/*
 * Holds the app lock's per-profile settings and checks. load() reads five preference keys through
 * Store::k, and save() writes them back and emits changed(); setPassword() and reset() change
 * fields and then save. A password is stored as a salt plus app_lock::digest of the salt and
 * password, and checkPassword() recomputes that digest to compare. System verification goes
 * through facilities::userVerification(). removePrivateData() clears this profile's stored lists
 * and its wallpaper keys and files.
 */
#include "lock/app_lock.h"

#include "core/documents.h"
#include "core/facilities.h"
#include "core/prefs.h"
#include "lock/app_lock_logic.h"

#include <palvo/facilities.h>

#include <QFile>
#include <QFileInfo>

#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>

Q_LOGGING_CATEGORY(lcAppLock, "palvo.applock")

namespace {
const QString kEnabled = QStringLiteral("app_lock");
const QString kDelay = QStringLiteral("app_lock_sec");
const QString kMode = QStringLiteral("app_lock_mode");
const QString kHash = QStringLiteral("app_lock_hash");
const QString kSalt = QStringLiteral("app_lock_salt");
} // namespace

AppLock *AppLock::instance()
{
    // Created on the first call and never deleted; every caller shares this one instance.
    static AppLock *lock = new AppLock;
    return lock;
}

void AppLock::load()
{
    Prefs &p = prefs::freshPrefs();
    m_enabled = p.getBool(Store::k(kEnabled)).value_or(false);
    m_delaySeconds = p.getInt(Store::k(kDelay)).value_or(0);
    m_mode = p.getString(Store::k(kMode)).value_or(QStringLiteral("phone"));
    m_hash = p.getString(Store::k(kHash)).value_or(QString());
    m_salt = p.getString(Store::k(kSalt)).value_or(QString());
}

void AppLock::save()
{
    bool ok = prefs::freshPrefs().setBool(Store::k(kEnabled), m_enabled);
    // Each write runs even after an earlier one failed, because the call comes before && ok; ok
    // ends false if any write failed.
    ok = prefs::freshPrefs().setInt(Store::k(kDelay), m_delaySeconds) && ok;
    ok = prefs::freshPrefs().setString(Store::k(kMode), m_mode) && ok;
    ok = prefs::freshPrefs().setString(Store::k(kHash), m_hash) && ok;
    ok = prefs::freshPrefs().setString(Store::k(kSalt), m_salt) && ok;
    if (!ok)
        qCWarning(lcAppLock) << "could not store the lock settings";
    // changed() is emitted whether or not the writes succeeded.
    emit changed();
}

bool AppLock::usesPassword() const
{
    return m_mode == QLatin1String("password") && !m_hash.isEmpty();
}

void AppLock::setPassword(const QString &password)
{
    QList<quint8> bytes;
    // Sixteen bytes, each from the test source when one is set, otherwise from the system
    // generator in the range 0..255.
    for (int i = 0; i < 16; ++i) {
        bytes.append(m_randomByte ? m_randomByte()
                                  : quint8(QRandomGenerator::system()->bounded(256u)));
    }
    // A fresh salt on every call, so setting the same password again gives a different hash.
    m_salt = app_lock::saltFromBytes(bytes);
    m_hash = app_lock::digest(m_salt, password);
    m_mode = QStringLiteral("password");
    save();
}

bool AppLock::checkPassword(const QString &password) const
{
    // With no stored hash nothing matches, not even an empty password.
    if (m_hash.isEmpty())
        return false;
    return app_lock::digest(m_salt, password) == m_hash;
}

void AppLock::reset()
{
    m_enabled = false;
    m_mode = QStringLiteral("phone");
    m_hash.clear();
    m_salt.clear();
    save();
}

QCoro::Task<bool> AppLock::authenticate(QString reason)
{
    QPointer<palvo::UserVerificationFacility> v = verifier();
    // A missing verifier, or one that is not available, answers false without prompting.
    if (!v || !v->available())
        co_return false;
    const bool ok = co_await v->verify(reason);
    co_return ok;
}

bool AppLock::available() const
{
    const palvo::UserVerificationFacility *v = verifier();
    return v && v->available();
}

void AppLock::setRandomByteForTesting(std::function<quint8()> source)
{
    m_randomByte = std::move(source);
}

palvo::UserVerificationFacility *AppLock::verifier() const
{
    return facilities::userVerification();
}

void AppLock::removePrivateData()
{
    Prefs &p = prefs::freshPrefs();
    QStringList keys{Store::k(QStringLiteral("starred_msgs")), Store::k(QStringLiteral("call_log")),
                     Store::k(QStringLiteral("fav_chats"))};
    // Wallpapers: "wp_c_<phone>" and "wp_g_<group>" per profile, each naming its file.
    const QStringList wallpaperPrefixes{Store::k(QStringLiteral("wp_c_")), Store::k(QStringLiteral("wp_g_"))};
    // The canonical path is empty when the folder does not exist, and an empty one blocks every
    // file deletion below.
    const QString documentsFolder = QFileInfo(documents::folder()).canonicalFilePath();
    // Only keys with a wallpaper prefix are added here; the three fixed keys are already in the
    // list.
    for (const QString &key : p.keys()) {
        const bool wallpaper = std::any_of(wallpaperPrefixes.begin(), wallpaperPrefixes.end(),
                                           [&key](const QString &prefix) { return key.startsWith(prefix); });
        if (!wallpaper)
            continue;
        keys.append(key);
        // Only a file of ours is deleted: the stored text is a path, and nothing else of
        // the user's should go because a preference says so. Ours are the "wp_*.png"
        // files directly in the documents folder.
        const QString path = p.getString(key).value_or(QString());
        const QFileInfo info(path);
        // Comparing canonical folders means a path reached through "..", or through a link into
        // the documents folder, still matches. A file one folder deeper, such as
        // documents/sub/wp_1.png, does not.
        if (!path.isEmpty() && info.fileName().startsWith(QLatin1String("wp_")) &&
            info.suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0 && info.isFile() &&
            !documentsFolder.isEmpty() && QFileInfo(info.absolutePath()).canonicalFilePath() == documentsFolder) {
            // A failed delete is only logged; the key is still removed below.
            if (!QFile::remove(path))
                qCWarning(lcAppLock) << "could not delete a wallpaper file";
        }
    }
    // All collected keys are removed in one call, after the loop has finished reading their
    // values.
    if (!prefs::freshPrefs().removeKeys(keys))
        qCWarning(lcAppLock) << "could not remove the profile's private data";
}
