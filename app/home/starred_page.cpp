#include "home/starred_page.h"

#include "widgets/styles.h"
#include "core/i18n.h"
#include "home/starred_logic.h"
#include "widgets/text.h"

#include "toolkit/app_bar.h"
#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcStarred, "palvo.app.starred")

namespace {

using styles::kAmber;
using styles::kGreen;

// A row with the divider line under it.
class StarredRow : public QWidget {
public:
    using QWidget::QWidget;
    bool divider = true;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!divider)
            return;
        QPainter p(this);
        p.fillRect(QRect(16, height() - 1, width() - 32, 1), tk::currentTheme().divider);
    }
};

} // namespace

StarredPage::StarredPage(QString me, QWidget *parent) : QWidget(parent), m_me(std::move(me))
{
    setObjectName(QStringLiteral("starredPage"));
    tk::setRole(this, "page");
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new tk::AppBar(QString(), this);
    onLanguageChange(bar, [bar] { bar->setTitle(i18n::tr(QStringLiteral("Starred messages"))); });
    column->addWidget(bar);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("starredList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 4, 0, 4);
    m_listLayout->setSpacing(0);
    m_scroll->setWidget(m_list);
    column->addWidget(m_scroll, 1);

    m_empty = new Text(
        QStringLiteral("No starred messages yet.\nPress and hold a message, then choose Star."), this);
    m_empty->setObjectName(QStringLiteral("starredEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    tk::setRole(m_empty, "caption");
    column->addWidget(m_empty, 1);
    m_empty->hide();
    m_scroll->hide(); // an empty body until the first load

    // Rows carry theme colours and translated tooltips: build them again on either change.
    connect(tk::ThemeNotifier::instance(), &tk::ThemeNotifier::changed, this, &StarredPage::rebuild);
    connect(AppLang::instance(), &AppLang::languageChanged, this, &StarredPage::rebuild);
    load();
}

void StarredPage::load()
{
    m_items = StarStore::all();
    m_loaded = true;
    rebuild();
}

void StarredPage::unstar(const QJsonValue &id)
{
    if (!StarStore::remove(id))
        qCWarning(lcStarred) << "could not store the starred list";
    load();
}

void StarredPage::rebuild()
{
    while (auto *item = m_listLayout->takeAt(0)) {
        if (auto *w = item->widget()) {
            w->hide(); // gone at once: an old row must not take a click before it is deleted
            w->deleteLater();
        }
        delete item;
    }
    if (!m_loaded)
        return;
    const auto &t = tk::currentTheme();
    for (int i = 0; i < m_items.size(); ++i) {
        const StarredMessage record = m_items.at(i);
        const QJsonValue id = record.value(QLatin1String("id"));
        auto *row = new StarredRow(m_list);
        row->divider = i + 1 < m_items.size();
        row->setObjectName(QStringLiteral("starredRow:") + id.toVariant().toString());
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(8, 10, 16, 10);
        line->setSpacing(8);

        auto *star = new QToolButton(row);
        star->setObjectName(QStringLiteral("unstar"));
        tk::setRole(star, "iconButton");
        star->setToolTip(i18n::tr(QStringLiteral("Unstar")));
        tk::bindIcon(star, QStringLiteral("star_filled"), kAmber, 22);
        star->setCursor(Qt::PointingHandCursor);
        connect(star, &QToolButton::clicked, this, [this, id] { unstar(id); });
        line->addWidget(star, 0, Qt::AlignTop);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto *title = new Text(starred::titleOf(record, m_me), row);
        title->setObjectName(QStringLiteral("starredTitle"));
        QFont tf = title->font();
        tf.setWeight(QFont::DemiBold);
        tf.setPixelSize(15);
        title->setFont(tf);
        QPalette tp = title->palette();
        tp.setColor(QPalette::WindowText, kGreen);
        title->setPalette(tp);
        styles::alignStart(title);
        auto *preview = new Text(starred::previewOf(record), row);
        preview->setObjectName(QStringLiteral("starredPreview"));
        preview->setMaxLines(3);
        preview->setWordWrap(true);
        preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        styles::alignStart(preview, Qt::AlignTop);
        texts->addWidget(title);
        texts->addWidget(preview);
        line->addLayout(texts, 1);

        auto *date = new Text(starred::dateOf(record), row);
        date->setObjectName(QStringLiteral("starredDate"));
        date->setAlignment(Qt::AlignTrailing | Qt::AlignTop);
        QFont df = date->font();
        df.setPixelSize(12);
        date->setFont(df);
        QPalette dp = date->palette();
        dp.setColor(QPalette::WindowText, t.secondaryText);
        date->setPalette(dp);
        line->addWidget(date, 0, Qt::AlignTop);

        tk::onLongPress(row, [this, id](QPoint) { unstar(id); });
        m_listLayout->addWidget(row);
    }
    m_listLayout->addStretch(1);
    const bool empty = m_items.isEmpty();
    m_empty->setVisible(empty);
    m_scroll->setVisible(!empty);
}
