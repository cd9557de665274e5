/*
 * Builds the settings rows and their small painted parts. A Row places an icon, an optional radio
 * mark, a column of title and subtitle, then a switch or chevron in one horizontal layout, and
 * paints its own background for hover, press and keyboard focus. Fill colours are read from the
 * current theme at paint time, while icon and chevron pixmaps and the title's colour sheet are
 * rebuilt by restyle on theme, language, enable and direction changes. SwitchMark and RadioMark
 * hold no state of their own: they read the checked and enabled state of the row that owns them,
 * and the row repaints them on each toggle.
 */
#include "settings/settings_rows.h"

#include "core/i18n.h"
#include "widgets/styles.h"
#include "widgets/text.h"
#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"

#include <QEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace settings_rows {

namespace {

// Linear blend in RGB from a (t = 0) to b (t = 1). Alpha is not carried over, so the result is
// opaque. Example: a white background and black text at t = 0.10 give a light grey at 0.9 of full
// white, which is the pressed fill.
QColor mix(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

} // namespace

Row::Row(const QString &iconName, const QString &title, const QString &subtitle, Trailing trailing,
         QWidget *parent)
    : QAbstractButton(parent), m_iconName(iconName), m_trailing(trailing)
{
    // Both Tab and clicks give the row focus; paintEvent draws the ring only when the focus came
    // from the keyboard.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height depends on width because the title and subtitle wrap; heightForWidth below supplies
    // that height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The floor is 52 px for a title alone and 64 px with a subtitle. It is set only here, so a
    // subtitle added later through setSubtitle does not raise it.
    setMinimumHeight(subtitle.isEmpty() ? 52 : 64);
    // Only switch and radio rows carry a checked state, which their marks read; the other rows
    // stay plain push buttons.
    if (trailing == Trailing::Switch || trailing == Trailing::Radio)
        setCheckable(true);
    // One of several choices: a radio button to a screen reader, whose rows sit together in
    // one parent (the group its screen reader counts them in).
    if (trailing == Trailing::Radio)
        tk::setAccessibleRole(this, QAccessible::RadioButton);

    // Items go in this order: icon, radio mark, texts (stretch 1, taking the spare width), switch
    // or chevron, then any widget from setTrailingWidget.
    m_line = new QHBoxLayout(this);
    m_line->setContentsMargins(16, 10, 16, 10);
    m_line->setSpacing(16);
    if (!iconName.isEmpty()) {
        m_icon = new QLabel(this);
        m_icon->setFixedSize(24, 24);
        // Children let mouse events through, so the row itself gets every press, hover and click.
        m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_line->addWidget(m_icon, 0, Qt::AlignVCenter);
    }
    if (trailing == Trailing::Radio) {
        // A choice reads mark first, like the language list.
        m_mark = new RadioMark(this);
        m_line->addWidget(m_mark, 0, Qt::AlignVCenter);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new Text(title, this);
    m_title->setObjectName(QStringLiteral("rowTitle"));
    QFont font = m_title->font();
    font.setPixelSize(16);
    m_title->setFont(font);
    m_title->setWordWrap(true);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    styles::alignStart(m_title);
    texts->addWidget(m_title);
    m_subtitle = new Text(subtitle, this);
    m_subtitle->setObjectName(QStringLiteral("rowSubtitle"));
    m_subtitle->setWordWrap(true);
    m_subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    tk::setRole(m_subtitle, "caption");
    styles::alignStart(m_subtitle);
    // An empty subtitle stays hidden, and updateAccessibleName then leaves it out of the
    // description.
    m_subtitle->setVisible(!subtitle.isEmpty());
    texts->addWidget(m_subtitle);
    m_line->addLayout(texts, 1);
    if (trailing == Trailing::Switch) {
        m_mark = new SwitchMark(this);
        m_line->addWidget(m_mark, 0, Qt::AlignVCenter);
    } else if (trailing == Trailing::Chevron) {
        auto *chevron = new QLabel(this);
        chevron->setObjectName(QStringLiteral("chevron"));
        chevron->setFixedSize(20, 20);
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The chevron is kept as the mark so restyle can set its pixmap; restyle casts it back to
        // QLabel only for chevron rows.
        m_mark = chevron;
        m_line->addWidget(chevron, 0, Qt::AlignVCenter);
    }
    connect(tk::ThemeNotifier::instance(), &tk::ThemeNotifier::changed, this, &Row::restyle);
    // A language change alters the shown title and subtitle, so the accessible name and
    // description are rebuilt along with the pixmaps.
    connect(AppLang::instance(), &AppLang::languageChanged, this, [this] {
        restyle();
        updateAccessibleName();
    });
    // Marks paint from the row's checked state, so they are repainted on every toggle, whether it
    // came from a click or from setChecked.
    connect(this, &QAbstractButton::toggled, this, [this] {
        if (m_mark)
            m_mark->update();
    });
    restyle();
    updateAccessibleName();
}

void Row::setSubtitle(const QString &english)
{
    m_subtitle->setData(english);
    // Visibility follows the text, and the accessible description is rebuilt because it reads only
    // a visible subtitle.
    m_subtitle->setVisible(!english.isEmpty());
    updateAccessibleName();
}

void Row::setSubtitleTranslated(bool on)
{
    m_subtitle->setTranslate(on);
    updateAccessibleName();
}

void Row::setAccent(const std::optional<QColor> &color)
{
    m_accent = color;
    restyle();
}

void Row::setTrailingWidget(QWidget *w)
{
    // This is appended after everything the constructor placed, so it lands at the end of the
    // line.
    m_line->addWidget(w, 0, Qt::AlignVCenter);
}

void Row::restyle()
{
    const tk::Theme &t = tk::currentTheme();
    // The accent, when set, replaces both the theme's text and icon colours; a disabled row uses
    // 45% alpha.
    QColor ink = m_accent.value_or(t.text);
    QColor iconInk = m_accent.value_or(t.icon);
    if (!isEnabled()) {
        ink.setAlphaF(0.45);
        iconInk.setAlphaF(0.45);
    }
    // A style sheet only for the few rows that need their own colour: each costs a style
    // pass, and the settings list has a dozen rows to show in its first frame. The others
    // take the theme's text colour from the application palette.
    const QString sheet = (m_accent || !isEnabled())
                              ? QStringLiteral("color: %1;").arg(ink.name(QColor::HexArgb))
                              : QString();
    // Comparing first avoids setting an unchanged sheet again, which would cost another style pass
    // on every theme or language change.
    if (m_title->styleSheet() != sheet)
        m_title->setStyleSheet(sheet);
    if (m_icon)
        m_icon->setPixmap(tk::iconPixmap(m_iconName, iconInk, 24, devicePixelRatioF()));
    if (m_trailing == Trailing::Chevron) {
        // The chevron points to where the row leads: the end of the line.
        QPixmap chevron = tk::iconPixmap(QStringLiteral("chevron_right"), t.secondaryText, 20, devicePixelRatioF());
        // In right-to-left layouts the pixmap is mirrored through a QImage, and the device pixel
        // ratio is set on the result so it draws at the same 20 px logical size as the unflipped
        // one.
        if (isRightToLeft()) {
            QImage flipped = chevron.toImage().mirrored(true, false);
            chevron = QPixmap::fromImage(flipped);
            chevron.setDevicePixelRatio(devicePixelRatioF());
        }
        static_cast<QLabel *>(m_mark)->setPixmap(chevron);
    }
    update();
}

void Row::nextCheckState()
{
    // A choice is marked by its screen once it is made (a lock type may first ask for a
    // password, and stays unmarked when that is refused); a switch flips at once.
    if (m_trailing != Trailing::Radio)
        setChecked(!isChecked());
}

void Row::updateAccessibleName()
{
    // Both texts come from what Text shows, so they are refreshed after every subtitle or language
    // change.
    setAccessibleName(m_title->shownText());
    setAccessibleDescription(m_subtitle->isVisibleTo(this) ? m_subtitle->shownText() : QString());
}

QSize Row::sizeHint() const
{
    // The layout's hint already includes the 16/10 px margins; only the height floor from the
    // constructor is applied on top.
    QSize s = layout()->sizeHint();
    s.setHeight(qMax(s.height(), minimumHeight()));
    return s;
}

QSize Row::minimumSizeHint() const
{
    // Titles wrap: the row may be as narrow as its icon, marks and a few letters.
    QSize s = layout()->minimumSize();
    s.setHeight(qMax(s.height(), minimumHeight()));
    return s;
}

int Row::heightForWidth(int width) const
{
    // Example: if the wrapped texts plus margins need 48 px at this width, a row built with a
    // subtitle still reports 64.
    return qMax(layout()->totalHeightForWidth(width), minimumHeight());
}

void Row::paintEvent(QPaintEvent *)
{
    const tk::Theme &t = tk::currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown() || m_hover) {
        // A pressed row is shaded 10% towards the text colour and a hovered row 5%, across the
        // whole rectangle.
        p.fillRect(rect(), mix(t.background, t.text, isDown() ? 0.10 : 0.05));
    }
    // The ring shows only for keyboard focus (see focusInEvent). It is inset 2 px so the 2 px pen
    // stays inside the widget.
    if (hasFocus() && m_keyboardFocus) {
        QPen pen(t.focusRing.isValid() ? t.focusRing : t.scheme.primary, 2); // the ring every widget shows
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8, 8);
    }
}

void Row::keyPressEvent(QKeyEvent *event)
{
    // Enter and Return press the row with the same animated click as Space. The key is accepted
    // even on a disabled row, so it never travels on to the parent.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (isEnabled())
            animateClick();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void Row::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // The subtitle widget is given the row's enabled state explicitly, and restyle switches to or
    // from the dimmed colours. A direction change rebuilds the mirrored chevron.
    if (event->type() == QEvent::EnabledChange) {
        m_subtitle->setEnabled(isEnabled());
        restyle();
    } else if (event->type() == QEvent::LayoutDirectionChange) {
        restyle();
    }
}

void Row::enterEvent(QEnterEvent *event)
{
    // Hover is tracked here so paintEvent can fill the row, and update repaints the change at
    // once.
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void Row::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void Row::focusInEvent(QFocusEvent *event)
{
    // The frame marks where the keyboard is; a click needs no such mark.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                      event->reason() == Qt::ShortcutFocusReason || event->reason() == Qt::OtherFocusReason;
    QAbstractButton::focusInEvent(event);
}

SwitchMark::SwitchMark(QAbstractButton *row) : QWidget(row), m_row(row)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The size is fixed at the hint (40 by 24) so the layout never stretches the drawing.
    setFixedSize(sizeHint());
}

void SwitchMark::paintEvent(QPaintEvent *)
{
    const tk::Theme &t = tk::currentTheme();
    const bool on = m_row->isChecked();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_row->isEnabled() ? 1.0 : 0.45);
    // The track spans x 2 to 38 and y 4 to 20. The thumb has radius 9 and sits 8 px in from either
    // end, so it reaches 1 px past the track on three sides and still fits the widget.
    const QRectF track(2, 4, 36, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(on ? t.scheme.primary : mix(t.background, t.text, 0.30));
    p.drawRoundedRect(track, 8, 8);
    // The thumb sits at the end the switch turns towards: right when on, mirrored in RTL.
    const bool atEnd = on != isRightToLeft();
    const QPointF centre(atEnd ? track.right() - 8 : track.left() + 8, track.center().y());
    p.setBrush(on ? t.scheme.onPrimary : QColor(Qt::white));
    p.setPen(QPen(mix(t.background, t.text, 0.25), 0.8));
    p.drawEllipse(centre, 9, 9);
}

RadioMark::RadioMark(QAbstractButton *row) : QWidget(row), m_row(row)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

void RadioMark::paintEvent(QPaintEvent *)
{
    const tk::Theme &t = tk::currentTheme();
    const bool on = m_row->isChecked();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_row->isEnabled() ? 1.0 : 0.45);
    // A ring of radius 9 with a 2 px pen fits the 22 px square. A checked row adds a filled dot of
    // radius 5 in the same primary colour.
    const QPointF c(width() / 2.0, height() / 2.0);
    p.setPen(QPen(on ? t.scheme.primary : t.scheme.onSurfaceVariant, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 9, 9);
    if (on) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.scheme.primary);
        p.drawEllipse(c, 5, 5);
    }
}

// The timer is created stopped. showEvent and hideEvent start and stop it, so a hidden spinner
// gets no ticks.
Spinner::Spinner(QWidget *parent) : QWidget(parent), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("spinner"));
    setFixedSize(sizeHint());
    m_timer->setInterval(33);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // 12 degrees every 33 ms is 30 ticks, or about 990 ms, per full turn.
        m_angle = (m_angle + 12) % 360;
        update();
    });
    onLanguageChange(this, [this] { setAccessibleName(i18n::tr(QStringLiteral("Loading"))); });
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(tk::currentTheme().scheme.primary, 4);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Qt arc angles are in sixteenths of a degree and run counter-clockwise. Negating the growing
    // angle moves the 270-degree arc clockwise and leaves a 90-degree gap.
    p.drawArc(QRectF(rect()).adjusted(4, 4, -4, -4), -m_angle * 16, 270 * 16);
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer->start();
}

void Spinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

Text *heading(const QString &english, QWidget *parent)
{
    auto *h = new Text(english, parent);
    // One sheet sets weight, size and padding; 16 px above and 4 px below keep the heading close
    // to the rows it introduces.
    h->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 14px; padding: 16px 16px 4px 16px;"));
    styles::alignStart(h);
    return h;
}

Text *note(const QString &english, QWidget *parent)
{
    auto *n = new Text(english, parent);
    n->setWordWrap(true);
    tk::setRole(n, "caption");
    n->setContentsMargins(16, 12, 16, 12);
    return n;
}

Text *addNote(QVBoxLayout *column, const QString &english, const QString &objectName)
{
    // The note is parented to the widget that the column lays out, before it is added to the
    // column.
    Text *n = note(english, column->parentWidget());
    n->setObjectName(objectName);
    column->addWidget(n);
    return n;
}

QWidget *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    tk::setRole(line, "divider");
    return line;
}

} // namespace settings_rows
