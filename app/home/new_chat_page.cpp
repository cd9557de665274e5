/*
 * Builds the new chat page: a search field over a record list whose rows come from
 * new_chat::filter and new_chat::rowsOf and are painted by the local delegate. Each edit of the
 * search and each finished load calls refilter, which rebuilds every row from the three people
 * lists and m_loading, so those members are the page's only list state. load fetches earlier chats
 * from the server, then fills the phone-book lists and clears m_loading. Activating a row pops the
 * page with "group" or with a phone and name, looks a typed number up on the server first, or
 * pushes the add-contact page and chooses or reloads once it closes.
 */
#include "home/new_chat_page.h"

#include "core/api.h"
#include "core/i18n.h"
#include "core/json_body.h"
#include "core/phone_contacts.h"
#include "home/broadcast_logic.h"
#include "settings/add_contact_page.h"
#include "widgets/record_delegate.h"
#include "widgets/record_list_view.h"
#include "widgets/record_model.h"
#include "widgets/spinner.h"
#include "widgets/styles.h"
#include "widgets/text.h"
#include "widgets/user_avatar.h"

#include "toolkit/app_bar.h"
#include "toolkit/helpers.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"

#include <QJsonDocument>
#include <QLineEdit>
#include <QPainter>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Side of the square avatar or action disc in pixels; the row texts are placed after it, so
// changing it moves them too.
constexpr int kAvatar = 40;

/// Paints the rows of the new chat list: actions on a green disc, section headers, people
/// with their avatar, the note and the loading mark.
class NewChatDelegate final : public RecordDelegate {
public:
    using RecordDelegate::RecordDelegate;

    // Heights by row type: headers 40, notes as tall as their wrapped text plus 28, every other
    // row 64.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QJsonObject r = recordOf(index);
        const QString type = r.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("header"))
            return {option.rect.width(), 40};
        if (type == QLatin1String("note")) {
            QFont f = option.font;
            f.setPixelSize(13);
            // Measures in the same rect paint uses, the column less 16 on each side and 14 above
            // and below (hence the +28). The width is kept at least 100, so a very narrow column
            // still gets a finite height.
            const int w = std::max(100, columnRect(option.rect).width() - 32);
            const QRect text = QFontMetrics(f).boundingRect(QRect(0, 0, w, 1000), Qt::TextWordWrap,
                                                            i18n::tr(r.value(QStringLiteral("title")).toString()));
            return {option.rect.width(), text.height() + 28};
        }
        if (type == QLatin1String("loading"))
            return {option.rect.width(), 64};
        return {option.rect.width(), 64};
    }

    // Draws by row type between save and restore, so the pen, brush and font set for one row do
    // not carry over to the next.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QJsonObject r = recordOf(index);
        const QString type = r.value(QStringLiteral("type")).toString();
        // Every position is taken inside the column rather than the whole row, so on a wide window
        // the rows line up under the centred search field.
        const QRect column = columnRect(option.rect);
        const Qt::LayoutDirection dir = option.direction;
        const auto &t = theme();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QString title = i18n::tr(r.value(QStringLiteral("title")).toString());
        if (type == QLatin1String("header")) {
            QFont f = option.font;
            f.setWeight(QFont::Bold);
            // Placed 16 in from the start edge and 12 down with a height of 24, which leaves 4
            // pixels under it in the 40-high header row.
            drawLine(p, fromStart(column, dir, 16, 12, column.width() - 32, 24), title, f, styles::kGreen,
                     Side::Start, dir);
        } else if (type == QLatin1String("note")) {
            QFont f = option.font;
            f.setPixelSize(13);
            p->setFont(f);
            p->setPen(t.secondaryText);
            p->drawText(column.adjusted(16, 14, -16, -14),
                        Qt::TextWordWrap | Qt::AlignLeft, title); // mirrored by the painter in a right-to-left row
        } else if (type == QLatin1String("loading")) {
            paintSpinner(p, QRectF(column.center().x() - 14, column.center().y() - 14, 28, 28), t.scheme.primary, 0.2);
        } else {
            paintState(p, option, column);
            // Centred vertically: in a 64-high row the 40-pixel avatar starts (64 - 40) / 2 = 12
            // from the top.
            const QRect avatar = fromStart(column, dir, 16, (option.rect.height() - kAvatar) / 2, kAvatar, kAvatar);
            if (type == QLatin1String("action")) {
                p->setPen(Qt::NoPen);
                p->setBrush(styles::kGreen);
                p->drawEllipse(avatar);
                const int s = 22;
                p->drawPixmap(QRect(avatar.center().x() - s / 2 + 1, avatar.center().y() - s / 2 + 1, s, s),
                              styles::iconPixmap(r.value(QStringLiteral("icon")).toString(), Qt::white, s,
                                                 p->device()->devicePixelRatioF()));
            } else {
                const QString photo = r.value(QStringLiteral("photo")).toString();
                UserAvatar::paint(p, avatar, photo.isEmpty() ? std::nullopt : std::optional<QString>(photo),
                                  r.value(QStringLiteral("name")).toString(), {}, p->device()->devicePixelRatioF());
            }
            // Action subtitles are fixed strings and get translated; a person's subtitle is shown
            // exactly as the record holds it.
            const QString subtitle = type == QLatin1String("action")
                                         ? i18n::tr(r.value(QStringLiteral("subtitle")).toString())
                                         : r.value(QStringLiteral("subtitle")).toString();
            // Texts start after the 16 margin, the 40 avatar and a 14 gap, so 70 from the start
            // edge.
            const int textStart = 16 + kAvatar + 14;
            int end = 16;
            // Contact rows reserve a green "Chat" label at the end edge. If it advances 30 pixels,
            // w is 38 and end grows from 16 to 62, narrowing the name and subtitle.
            if (type == QLatin1String("contact")) {
                QFont bf = option.font;
                bf.setWeight(QFont::DemiBold);
                const QString chat = i18n::tr(QStringLiteral("Chat"));
                const int w = advance(chat, bf) + 8;
                drawLine(p, fromEnd(column, dir, 16, 0, w, option.rect.height()), chat, bf, styles::kGreen,
                         Side::End, dir);
                end += w + 8;
            }
            // Clamped at 0 so a column narrower than the avatar and label never gives a negative
            // text width.
            const int width = std::max(0, column.width() - textStart - end);
            QFont nameFont = option.font;
            nameFont.setPixelSize(15);
            QFont subFont = option.font;
            subFont.setPixelSize(13);
            const bool two = !subtitle.isEmpty();
            // With a subtitle the 22-high name and 18-high subtitle make a 40-pixel pair, centred
            // by starting 20 above the middle; alone, the name is centred by itself, (64 - 22) / 2
            // = 21.
            const int top = two ? option.rect.height() / 2 - 20 : (option.rect.height() - 22) / 2;
            // Only action titles are translated; a person's or contact's title is a name and is
            // drawn as given.
            const QString name = type == QLatin1String("action") ? title : r.value(QStringLiteral("title")).toString();
            drawLine(p, fromStart(column, dir, textStart, top, width, 22), name, nameFont, t.text, Side::Start, dir);
            if (two)
                drawLine(p, fromStart(column, dir, textStart, top + 22, width, 18), subtitle, subFont, t.secondaryText,
                         Side::Start, dir);
        }
        p->restore();
    }
};

} // namespace

namespace new_chat {

// Returns nothing when home has no navigator; otherwise it waits until the pushed page is popped
// and returns the value it was popped with.
QCoro::Task<tk::Result> open(QWidget *home, QString me)
{
    auto *nav = tk::Navigator::of(home);
    if (!nav)
        co_return std::nullopt;
    co_return co_await nav->push(new NewChatPage(std::move(me)));
}

} // namespace new_chat

NewChatPage::NewChatPage(QString me, QWidget *parent) : QWidget(parent), m_me(std::move(me))
{
    setObjectName(QStringLiteral("newChatPage"));
    tk::setRole(this, "page");
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new tk::AppBar(i18n::tr(QStringLiteral("New chat")), this);
    column->addWidget(bar);
    auto *searchRow = new QWidget(this);
    auto *searchBox = new QHBoxLayout(searchRow);
    searchBox->setContentsMargins(12, 8, 12, 8);
    m_search = new QLineEdit(searchRow);
    m_search->setObjectName(QStringLiteral("newChatSearch"));
    // The placeholder is set again on each language change below.
    tk::makeSearchField(m_search, i18n::tr(QStringLiteral("Search name or number")));
    // As wide as the list's column, in the middle of a wide window.
    m_search->setMaximumWidth(styles::kListMaxWidth - 24);
    // The stretches of 1 on each side against the field's 100 keep the field centred once it
    // reaches its maximum width.
    searchBox->addStretch(1);
    searchBox->addWidget(m_search, 100);
    searchBox->addStretch(1);
    column->addWidget(searchRow);
    // Each keystroke rebuilds all rows from the lists already held; nothing is fetched while
    // typing.
    connect(m_search, &QLineEdit::textChanged, this, &NewChatPage::refilter);
    connect(m_search, &QLineEdit::returnPressed, this, &NewChatPage::openFirstMatch);

    m_model = new RecordModel(QStringLiteral("key"), this);
    // A row's text repeats what it shows: a person's name and subtitle, a contact's with its
    // translated "Chat", and for other rows the translated title and subtitle.
    m_model->setTextOf([](const QJsonObject &r) {
        const QString type = r.value(QStringLiteral("type")).toString();
        const QString title = r.value(QStringLiteral("title")).toString();
        // All the row shows: the name, its line, and a contact's "Chat".
        const QString subtitle = r.value(QStringLiteral("subtitle")).toString();
        if (type == QLatin1String("person"))
            return title + QStringLiteral(", ") + subtitle;
        if (type == QLatin1String("contact"))
            return title + QStringLiteral(", ") + subtitle + QStringLiteral(", ") + i18n::tr(QStringLiteral("Chat"));
        if (type == QLatin1String("loading"))
            return i18n::tr(QStringLiteral("Loading"));
        return subtitle.isEmpty() ? i18n::tr(title) : i18n::tr(title) + QStringLiteral(", ") + i18n::tr(subtitle);
    });
    m_list = new RecordListView(this, false);
    m_list->setObjectName(QStringLiteral("newChatList"));
    auto *delegate = new NewChatDelegate(m_list);
    delegate->setMaxColumnWidth(styles::kListMaxWidth);
    m_list->setItemDelegate(delegate);
    m_list->setRecords(m_model);
    m_list->setAccessibleName(i18n::tr(QStringLiteral("New chat")));
    connect(m_list, &RecordListView::rowActivated, this, &NewChatPage::activate);
    // Photos arrive after the rows are painted; repainting the viewport lets each avatar pick up
    // its loaded image.
    connect(AvatarCache::instance(), &AvatarCache::loaded, m_list->viewport(), [this] { m_list->viewport()->update(); });
    column->addWidget(m_list, 1);

    // The delegate translates titles at paint time, so repainting the viewport is enough to
    // re-translate the rows.
    onLanguageChange(this, [this, bar] {
        bar->setTitle(i18n::tr(QStringLiteral("New chat")));
        m_search->setPlaceholderText(i18n::tr(QStringLiteral("Search name or number")));
        m_list->viewport()->update();
    });
    tk::setFirstFocus(m_search);
    // Runs before load so the list shows its rows at once, with m_loading still true, while the
    // server is asked.
    refilter();
    // Not awaited: the constructor returns while the fetch runs, and load refilters by itself when
    // it ends.
    load();
}

// Replaces the model's records with a full fresh set, so the rows always match the current lists,
// search text and loading flag.
void NewChatPage::refilter()
{
    const new_chat::Shown shown = new_chat::filter(m_registered, m_phoneContacts, m_earlier, m_search->text());
    m_model->reload(new_chat::rowsOf(shown, m_loading));
}

QCoro::Task<> NewChatPage::load()
{
    // self turns null if the page is destroyed during the await; each resumption checks it before
    // touching members.
    auto self = tk::guard(this);
    const api::Result reply = co_await api::get(QStringLiteral("/chats/") + m_me);
    if (!self)
        co_return;
    // On no reply or a status other than 200, m_earlier keeps what it held, which is empty on the
    // first load.
    if (reply && reply->status == 200)
        m_earlier = new_chat::earlierOf(reply->body);
    // Shows the earlier chats while m_loading is still true, before the phone book is read.
    refilter();
    // The phone book: none on the desktop, so both answer at once.
    m_registered.clear();
    for (const PhoneContact &c : PhoneContacts::registered(true))
        m_registered << new_chat::Person{c.phone, c.name, {}};
    m_phoneContacts.clear();
    for (const PhoneContact &c : PhoneContacts::all())
        m_phoneContacts << new_chat::Person{c.phone, c.name, {}};
    // Cleared only after all three lists are filled; the next refilter is the first built with
    // loading false.
    m_loading = false;
    refilter();
}

// Scans the rows top-down and activates the first one keyed "typed" or of type person or contact,
// skipping action and header rows. A blank search does nothing.
void NewChatPage::openFirstMatch()
{
    // Enter in the search opens the first person (or the typed number) it found; the action
    // rows above them are not matches.
    if (m_search->text().trimmed().isEmpty())
        return;
    QAbstractItemModel *model = m_list->model();
    for (int i = 0; i < model->rowCount(); ++i) {
        const QModelIndex index = model->index(i, 0);
        const QJsonObject r = RecordDelegate::recordOf(index);
        const QString type = r.value(QStringLiteral("type")).toString();
        if (r.value(QStringLiteral("key")).toString() == QLatin1String("typed") || type == QLatin1String("person") ||
            type == QLatin1String("contact")) {
            activate(index);
            return;
        }
    }
}

// Dispatches on key first, then type. Typed numbers and phone contacts go through the server
// lookup, while a person row is chosen at once. Header, note and loading rows do nothing.
void NewChatPage::activate(const QModelIndex &index)
{
    const QJsonObject r = RecordDelegate::recordOf(index);
    const QString key = r.value(QStringLiteral("key")).toString();
    const QString type = r.value(QStringLiteral("type")).toString();
    if (key == QLatin1String("group")) {
        if (auto *nav = tk::Navigator::of(this); nav && tk::Navigator::isOpen(this))
            nav->pop(QStringLiteral("group"));
    } else if (key == QLatin1String("add")) {
        newContact();
    } else if (key == QLatin1String("typed") || type == QLatin1String("contact")) {
        chooseTyped(r.value(QStringLiteral("phone")).toString());
    } else if (type == QLatin1String("person")) {
        choose(r.value(QStringLiteral("phone")).toString(), r.value(QStringLiteral("name")).toString());
    }
}

// Pops the page with the phone and name only when a navigator exists and the page is still open,
// so a second choice after it closed has no effect.
void NewChatPage::choose(const QString &phone, const QString &name)
{
    if (auto *nav = tk::Navigator::of(this); nav && tk::Navigator::isOpen(this))
        nav->pop(QVariantMap{{QStringLiteral("phone"), phone}, {QStringLiteral("name"), name}});
}

// The number is normalised with the country code of my own number; an empty result stops here
// without any message.
QCoro::Task<> NewChatPage::chooseTyped(QString number)
{
    auto self = tk::guard(this);
    const QString normalised = PhoneContacts::normalize(number, PhoneContacts::countryCodeOf(m_me));
    if (normalised.isEmpty())
        co_return;
    const api::Result reply = co_await api::get(QStringLiteral("/user/") + normalised);
    // The page may have been closed or destroyed during the lookup; then no message is shown and
    // nothing is chosen.
    if (!self || !tk::Navigator::isOpen(this))
        co_return;
    if (!reply) {
        tk::showBottomMessage(this, i18n::tr(QStringLiteral("Could not connect to the server")));
        co_return;
    }
    // Any status other than 200, or a body that registeredPhone rejects, counts as no account for
    // this number.
    const std::optional<QString> phone = reply->status == 200 ? broadcast::registeredPhone(reply->body) : std::nullopt;
    if (!phone) {
        tk::showBottomMessage(this, i18n::tr(QStringLiteral("No Palvo user with this number")));
        co_return;
    }
    // The body is parsed again to read the profile's name; the chosen phone is the one the server
    // returned, not the typed one.
    const QJsonObject profile = QJsonDocument::fromJson(reply->body).object();
    choose(*phone, json_body::asText(profile.value(QStringLiteral("name"))));
}

// Pushes the add-contact page and waits for it to close; a returned map is chosen at once, which
// also closes this page.
QCoro::Task<> NewChatPage::newContact()
{
    auto self = tk::guard(this);
    auto *nav = tk::Navigator::of(this);
    if (!nav)
        co_return;
    const tk::Result result = co_await nav->push(new AddContactPage(m_me));
    if (!self || !tk::Navigator::isOpen(this))
        co_return;
    if (result && result->typeId() == QMetaType::QVariantMap) {
        const QVariantMap person = result->toMap();
        choose(person.value(QStringLiteral("phone")).toString(), person.value(QStringLiteral("name")).toString());
        co_return;
    }
    // Any other result reloads the lists.
    load();
}
