#include "core/i18n.h"

#include "core/prefs.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <optional>

Q_LOGGING_CATEGORY(lcI18n, "palvo.i18n")

namespace {

const QString kEnglish = QStringLiteral("en");
const QString kTablePath = QStringLiteral(":/i18n/translations.json");
const QChar kPlaceholder = QLatin1Char('#');

struct LangTable {
    QHash<QString, QString> values;   // English key -> translated value
    QStringList templates;            // keys holding "#", in table order
};

struct Table {
    QStringList keys;
    QHash<QString, LangTable> langs;  // "ml", "ta", "hi", "ar"
};

// Parsed on first use and kept for the life of the process. A broken or missing
// file leaves an empty table, so every text is shown in English.
const Table &table()
{
    static const Table t = [] {
        Table out;
        QFile file(kTablePath);
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcI18n) << "translation table missing:" << kTablePath;
            return out;
        }
        QJsonParseError error{};
        const auto doc = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isArray()) {
            qCWarning(lcI18n) << "translation table unreadable:" << error.errorString();
            return out;
        }
        for (const auto &rowValue : doc.array()) {
            const auto row = rowValue.toObject();
            const auto key = row.value(kEnglish).toString();
            if (key.isEmpty() || out.keys.contains(key))
                continue;
            out.keys.append(key);
            for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
                if (it.key() == kEnglish || !it.value().isString())
                    continue;
                auto &lang = out.langs[it.key()];
                lang.values.insert(key, it.value().toString());
                if (key.contains(kPlaceholder))
                    lang.templates.append(key);
            }
        }
        return out;
    }();
    return t;
}

// Compiled on first use per language and template, never dropped: the cache only
// grows (23 templates × 4 languages at most).
const QRegularExpression &templatePattern(const QString &lang, const QString &key)
{
    static QHash<QString, QRegularExpression> cache;
    const QString cacheKey = lang + QChar(0x1f) + key;
    auto it = cache.find(cacheKey);
    if (it == cache.end()) {
        QStringList pieces = key.split(kPlaceholder);
        for (auto &piece : pieces)
            piece = QRegularExpression::escape(piece);
        // No DotMatchesEverythingOption: a captured part never spans a line break.
        it = cache.insert(cacheKey, QRegularExpression(QLatin1Char('^') + pieces.join(QStringLiteral("(.+?)"))
                                                       + QLatin1Char('$')));
    }
    return it.value();
}

std::optional<QString> &deviceLanguageOverride()
{
    static std::optional<QString> code;
    return code;
}

// A locale name ("ml_IN", "ta-LK", "iw") to its current two-letter language code;
// going through QLocale replaces deprecated codes ("iw" becomes "he").
QString languageCodeOf(const QString &localeName)
{
    const QLocale locale(localeName);
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return {};
    return QLocale::languageToCode(locale.language());
}

} // namespace

namespace i18n {

QString tr(const QString &english)
{
    const QString lang = AppLang::current();
    if (lang == kEnglish)
        return english;
    const auto &t = table();
    const auto langIt = t.langs.constFind(lang);
    if (langIt == t.langs.constEnd())
        return english;
    const auto &map = langIt.value();
    const auto direct = map.values.constFind(english);
    if (direct != map.values.constEnd())
        return direct.value();

    // Table order matters: "Delete # messages" stands before "Delete # message".
    for (const auto &key : map.templates) {
        const auto match = templatePattern(lang, key).match(english);
        // "$" also matches before a final line break; the whole text must match,
        // or that break would be dropped from the result.
        if (!match.hasMatch() || match.capturedEnd() != english.size())
            continue;
        const QStringList pieces = map.values.value(key).split(kPlaceholder);
        QString result = pieces.first();
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            // captured() of a group the pattern lacks is empty: extra "#"s fill with "".
            result += tr(match.captured(int(i)));
            result += pieces.at(i);
        }
        return result;
    }
    return english;
}

const QStringList &keys()
{
    return table().keys;
}

QString value(const QString &lang, const QString &key)
{
    const auto &t = table();
    const auto langIt = t.langs.constFind(lang);
    if (langIt == t.langs.constEnd())
        return {};
    return langIt.value().values.value(key);
}

} // namespace i18n

AppLang *AppLang::instance()
{
    static AppLang *self = [] {
        auto *lang = new AppLang;
        lang->resolve();
        return lang;
    }();
    return self;
}

const QList<Lang> &AppLang::all()
{
    static const QList<Lang> langs{
        {QStringLiteral("en"), QStringLiteral("English"), false},
        {QStringLiteral("ml"), QStringLiteral("മലയാളം"), false},
        {QStringLiteral("ta"), QStringLiteral("தமிழ்"), false},
        {QStringLiteral("hi"), QStringLiteral("हिन्दी"), false},
        {QStringLiteral("ar"), QStringLiteral("العربية"), true},
    };
    return langs;
}

Lang AppLang::byCode(const QString &code)
{
    for (const auto &lang : all()) {
        if (lang.code == code)
            return lang;
    }
    return all().first();
}

QString AppLang::phoneCode()
{
    QString code;
    if (const auto &forced = deviceLanguageOverride()) {
        code = languageCodeOf(*forced);
    } else {
        // The UI languages, not the formats locale: a user may read English while
        // keeping local number and date formats.
        const QStringList ui = QLocale::system().uiLanguages();
        code = languageCodeOf(ui.isEmpty() ? QLocale::system().name() : ui.first());
    }
    for (const auto &lang : all()) {
        if (lang.code == code)
            return code;
    }
    return kEnglish;
}

QString AppLang::choice()
{
    return instance()->m_choice;
}

QString AppLang::current()
{
    return instance()->m_current;
}

bool AppLang::rtl()
{
    return byCode(current()).rtl;
}

QString AppLang::currentNative()
{
    return byCode(current()).nativeName;
}

void AppLang::load()
{
    auto *self = instance();
    // An absent key reads as empty (the device's language).
    self->m_choice = prefs::freshPrefs().getString(Store::k(QStringLiteral("lang"))).value_or(QString());
    self->resolve();
}

void AppLang::set(const QString &code)
{
    auto *self = instance();
    self->m_choice = code;
    self->resolve();
    // Resolve before storing: a failed write still shows the chosen language now.
    if (!prefs::freshPrefs().setString(Store::k(QStringLiteral("lang")), code))
        qCWarning(lcI18n) << "could not store the language choice";
    emit self->languageChanged();
}

void AppLang::setDeviceLanguageForTesting(const QString &code)
{
    if (code.isNull())
        deviceLanguageOverride().reset();
    else
        deviceLanguageOverride() = code;
}

void AppLang::resolve()
{
    m_current = m_choice.isEmpty() ? phoneCode() : byCode(m_choice).code;
}
