#include "chat/message_list_view.h"

#include "chat/bubble_controller.h"
#include "chat/bubble_delegate.h"
#include "chat/media_logic.h"
#include "chat/message_media.h"
#include "core/i18n.h"
#include "widgets/message_kinds.h"
#include "widgets/record_model.h"
#include "widgets/text.h"

#include "toolkit/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {
constexpr qint64 kKeyStepMs = 5000;
} // namespace

MessageListView::MessageListView(QString me, bool group, QWidget *parent) : RecordListView(parent, false)
{
    setObjectName(QStringLiteral("messageList"));
    // Named for screen readers until the screen gives it a name of its own (the peer's).
    onLanguageChange(this, [this] {
        const QString name = i18n::tr(QStringLiteral("Chat"));
        if (accessibleName().isEmpty() || accessibleName() == m_defaultName)
            setAccessibleName(name);
        m_defaultName = name;
    });
    m_controller = new BubbleController(std::move(me), group, this);
    m_delegate = new BubbleDelegate(m_controller, this);
    setItemDelegate(m_delegate);
    // A click acts on the part of the bubble under it, not on the row as a whole.
    setActivatesOnClick(false);
    connect(this, &RecordListView::rowClicked, this, [this](const QModelIndex &index, QPoint pos) {
        m_controller->tap(recordAt(index), hitAt(index, pos));
    });
    connect(this, &RecordListView::rowActivated, this,
            [this](const QModelIndex &index) { m_controller->activate(recordAt(index)); });
    connect(this, &RecordListView::rowLongPressed, this, [this](const QModelIndex &index, QPoint globalPos) {
        // A hold or a right click on the bubble itself; the space beside it has no menu.
        const QPoint at = viewport()->mapFromGlobal(globalPos);
        if (hitAt(index, at).part != bubble_paint::Part::None)
            m_controller->openMenu(recordAt(index), globalPos);
    });
    connect(m_controller, &BubbleController::changed, this, &MessageListView::repaintMessage);
    connect(AppLang::instance(), &AppLang::languageChanged, this, [this] {
        m_delegate->invalidate();
        scheduleDelayedItemsLayout();
    });
    connect(tk::ThemeNotifier::instance(), &tk::ThemeNotifier::changed, viewport(), [this] { viewport()->update(); });
}

void MessageListView::setMessages(RecordModel *model, QAbstractItemModel *shown)
{
    m_model = model;
    // What a screen reader says for each row: the sender, the message or its kind, the time,
    // and a voice message's clock as its bubble shows it.
    model->setTextOf([controller = QPointer<BubbleController>(m_controller)](const QJsonObject &record) {
        if (!controller)
            return QString();
        const auto look = controller->lookOf(record);
        QString text = bubble_logic::spokenText(look, record);
        if (look.content == message_kinds::Content::Audio) {
            const auto media = controller->mediaOf(look, record, 1.0);
            text += QStringLiteral(", ") +
                    media_logic::clockText(media_logic::shownTimeMs(media.playing, media.position, media.duration));
        }
        return text;
    });
    // A conversation reads from its newest message: the bottom stays put as messages come.
    setRecords(shown ? shown : model, ScrollKeeper::Edge::Bottom);
    // After the view: its own handling of a change sees the heights from before.
    m_delegate->follow(model, this);
    m_controller->setRecords([this](const QString &id) { return m_model ? m_model->recordOf(id) : QJsonObject(); },
                             [this](const QString &id, const QString &key, const QJsonValue &value) {
                                 if (!m_model)
                                     return;
                                 QJsonObject record = m_model->recordOf(id);
                                 if (record.isEmpty())
                                     return;
                                 record.insert(key, value);
                                 m_model->upsert(record);
                             });
}

QJsonObject MessageListView::recordAt(const QModelIndex &index) const
{
    return BubbleDelegate::recordOf(index);
}

bubble_paint::Hit MessageListView::hitAt(const QModelIndex &index, QPoint pos) const
{
    if (!index.isValid())
        return {};
    const QRect row = visualRect(index);
    return m_delegate->layoutOf(recordAt(index), this, row.width()).hitTest(pos - row.topLeft());
}

void MessageListView::openMenuOf(const QModelIndex &index, QPoint globalPos)
{
    if (index.isValid())
        m_controller->openMenu(recordAt(index), globalPos);
}

QRect MessageListView::bubbleRect(const QString &id) const
{
    const QModelIndex index = indexOfKey(id);
    const QRect row = visualRect(index);
    if (row.isEmpty())
        return {};
    return m_delegate->layoutOf(recordAt(index), this, row.width()).bubbleRect().translated(row.topLeft());
}

QPoint MessageListView::menuPointOf(const QModelIndex &index) const
{
    const QRect bubble = bubbleRect(message_kinds::idOf(recordAt(index)));
    return bubble.isEmpty() ? RecordListView::menuPointOf(index) : bubble.center();
}

void MessageListView::repaintMessage(const QString &id)
{
    const QModelIndex index = indexOfKey(id);
    if (index.isValid())
        viewport()->update(visualRect(index));
}

void MessageListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                  const QList<int> &roles)
{
    // Measured again first, so the list lays the changed rows out at their new heights
    // (a message deleted, marked or answered grows or shrinks).
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const QJsonObject record = recordAt(model()->index(row, 0));
        m_controller->recordChanged(record);
        m_delegate->heightChanged(record, this);
    }
    RecordListView::dataChanged(topLeft, bottomRight, roles);
}

void MessageListView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    for (int row = start; row <= end; ++row) {
        const QString id = message_kinds::idOf(recordAt(model()->index(row, 0, parent)));
        m_delegate->forget(id);
        m_controller->media()->forget(id);
    }
    RecordListView::rowsAboutToBeRemoved(parent, start, end);
}

void MessageListView::mouseMoveEvent(QMouseEvent *event)
{
    RecordListView::mouseMoveEvent(event);
    const QPoint pos = event->position().toPoint();
    const auto part = hitAt(indexAt(pos), pos).part;
    const bool tappable = part != bubble_paint::Part::None && part != bubble_paint::Part::Bubble;
    viewport()->setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void MessageListView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex index = currentIndex();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        // At the bubble; accepted here, so the platform sends no context menu event after it.
        if (index.isValid())
            openMenuOf(index, viewport()->mapToGlobal(menuPointOf(index)));
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) && index.isValid() &&
        message_kinds::contentOf(recordAt(index)) == message_kinds::Content::Audio) {
        m_controller->seekBy(recordAt(index), (event->key() == Qt::Key_Right) != rtl ? kKeyStepMs : -kKeyStepMs);
        event->accept();
        return;
    }
    RecordListView::keyPressEvent(event);
    viewport()->update();
}

void MessageListView::focusInEvent(QFocusEvent *event)
{
    // The newest message is where a reader starts (before the view picks the first).
    if ((event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) &&
        !currentIndex().isValid() && model() && model()->rowCount() > 0)
        setCurrentIndex(model()->index(model()->rowCount() - 1, 0));
    RecordListView::focusInEvent(event);
}

void MessageListView::resizeEvent(QResizeEvent *event)
{
    // The bubbles' width follows the window's: a new width class measures the rows again.
    const int windowWidth = window()->width();
    if (windowWidth != m_windowWidth) {
        m_windowWidth = windowWidth;
        scheduleDelayedItemsLayout();
    }
    RecordListView::resizeEvent(event);
}

void MessageListView::paintEvent(QPaintEvent *event)
{
    RecordListView::paintEvent(event);
    if (!model())
        return;
    // Pictures of rows scrolled away are no longer waited for.
    QSet<QString> shown;
    const QRect area = viewport()->rect();
    for (QModelIndex index = indexAt(area.topLeft()); index.isValid(); index = model()->index(index.row() + 1, 0)) {
        if (visualRect(index).top() > area.bottom())
            break;
        shown.insert(message_kinds::idOf(recordAt(index)));
    }
    m_controller->keepLoading(shown);
}

void MessageListView::changeEvent(QEvent *event)
{
    RecordListView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) {
        m_delegate->invalidate();
        scheduleDelayedItemsLayout();
    }
}
