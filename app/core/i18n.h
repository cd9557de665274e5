#pragma once
// Translations: every label is an English key shown through i18n::tr in the chosen
// language (English, Malayalam, Tamil, Hindi, Arabic).

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace i18n {
/// The text in AppLang::current(); templates with "#" placeholders are filled, and
/// their captured parts translated in turn. Unknown texts pass unchanged.
/// UI thread only (the table and the template cache are unguarded).
QString tr(const QString &english);

/// The table's English keys, in table order (the order templates are tried in).
const QStringList &keys();
/// The stored value of key for lang ("ml", "ta", "hi", "ar"); a null string when
/// the table holds none (English has no values: its keys are shown as they are).
QString value(const QString &lang, const QString &key);
} // namespace i18n

struct Lang {
    QString code;
    QString nativeName;
    bool rtl = false;
};

class AppLang : public QObject {
    Q_OBJECT
public:
    static AppLang *instance();

    static const QList<Lang> &all();   // en, ml, ta, hi, ar in this order
    static Lang byCode(const QString &code);
    static QString phoneCode();        // the device language when one of the five, else "en"
    static QString choice();
    static QString current();
    static bool rtl();
    static QString currentNative();

    /// Reads "lang" (per profile) and resolves the current language.
    static void load();
    /// Stores the choice (empty = the device's language), resolves, and announces
    /// languageChanged() so every screen rebuilds its texts.
    static void set(const QString &code);

    /// Seam for tests: the device locale's language (a locale name such as "ml_IN"
    /// or "ta"). A null string goes back to the system locale.
    static void setDeviceLanguageForTesting(const QString &code);

signals:
    void languageChanged();

private:
    AppLang() = default;
    void resolve();

    QString m_choice;
    QString m_current = QStringLiteral("en");
};
