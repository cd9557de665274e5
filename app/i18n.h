#pragma once
// Translations: every label is an English key shown through i18n::tr in the chosen
// language (English, Malayalam, Tamil, Hindi, Arabic).

#include <QList>
#include <QObject>
#include <QString>

namespace i18n {
/// The text in AppLang::current(); templates with "#" placeholders are filled, and
/// their captured parts translated in turn. Unknown texts pass unchanged.
QString tr(const QString &english);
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

    /// Seam for tests: the device locale's language code.
    static void setDeviceLanguageForTesting(const QString &code);

signals:
    void languageChanged();
};
