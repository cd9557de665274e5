#include "chat/message_list_view.h"

#include "chat/bubble_controller.h"
#include "chat/bubble_delegate.h"
#include "chat/message_media.h"
#include "chat/message_model.h"
#include "core/i18n.h"
#include "widgets/message_kinds.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include "toolkit/theme.h"

namespace {
constexpr int kHoldMs = 500;
constexpr int kMoveSlack = 8;
constexpr qint64 kKeyStepMs = 5000;
} // namespace

MessageListView::MessageListView(QString me, bool group, QWidget *parent) : QListView(parent)
{
    setObjectName(QStringLiteral("messageList"));
    m_controller = new BubbleController(std::move(me), group, this);
    m_delegate = new BubbleDelegate(m_controller, this);
    setItemDelegate(m_delegate);
    setUniformItemSizes(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalScrollBar()->setSingleStep(24);
    // The chat's wallpaper shows through.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView#messageList { background: transparent; }"));

    m_hold.setSingleShot(true);
    m_hold.setInterval(kHoldMs);
    connect(&m_hold, &QTimer::timeout, this, [this] {
        m_held = true;
        if (m_pressed.isValid())
            m_controller->openMenu(recordAt(m_pressed), viewport()->mapToGlobal(m_pressPos));
    });
    connect(m_controller, &BubbleController::changed, this, &MessageListView::repaintMessage);
    connect(AppLang::instance(), &AppLang::languageChanged, this, [this] {
        m_delegate->invalidate();
        scheduleDelayedItemsLayout();
    });
    connect(tk::ThemeNotifier::instance(), &tk::ThemeNotifier::changed, viewport(), [this] { viewport()->update(); });
}

void MessageListView::setMessages(MessageModel *model)
{
    m_model = model;
    setModel(model);
    m_controller->setRecords(
        [this](const QString &id) { return m_model ? m_model->recordOf(id) : QJsonObject(); },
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

QRect MessageListView::bubbleRect(const QString &id) const
{
    if (!m_model)
        return {};
    const QModelIndex index = m_model->indexOf(id);
    const QRect row = visualRect(index);
    if (row.isEmpty())
        return {};
    return m_delegate->layoutOf(recordAt(index), this, row.width()).bubbleRect().translated(row.topLeft());
}

void MessageListView::repaintMessage(const QString &id)
{
    if (!m_model)
        return;
    const QModelIndex index = m_model->indexOf(id);
    if (index.isValid())
        viewport()->update(visualRect(index));
}

void MessageListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                  const QList<int> &roles)
{
    QListView::dataChanged(topLeft, bottomRight, roles);
    // A list view keeps the heights it laid out; a message that grew or shrank (deleted,
    // marked, answered) needs the rows laid out again.
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        if (m_delegate->heightChanged(recordAt(model()->index(row, 0)), this)) {
            scheduleDelayedItemsLayout();
            break;
        }
    }
}

void MessageListView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    for (int row = start; row <= end; ++row) {
        const QString id = message_kinds::idOf(recordAt(model()->index(row, 0, parent)));
        m_delegate->forget(id);
        m_controller->media()->forget(id);
    }
    QListView::rowsAboutToBeRemoved(parent, start, end);
}

void MessageListView::mousePressEvent(QMouseEvent *event)
{
    m_keyboardFocus = false;
    setFocus(Qt::MouseFocusReason);
    m_pressPos = event->position().toPoint();
    m_pressed = indexAt(m_pressPos);
    m_held = false;
    if (m_pressed.isValid())
        setCurrentIndex(m_pressed);
    if (event->button() == Qt::LeftButton && m_pressed.isValid())
        m_hold.start();
    event->accept();
}

void MessageListView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_hold.isActive() && (pos - m_pressPos).manhattanLength() > kMoveSlack)
        m_hold.stop();
    const QModelIndex index = indexAt(pos);
    bool tappable = false;
    if (index.isValid()) {
        const QRect row = visualRect(index);
        const auto part =
            m_delegate->layoutOf(recordAt(index), this, row.width()).hitTest(pos - row.topLeft()).part;
        tappable = part != bubble_paint::Part::None && part != bubble_paint::Part::Bubble;
    }
    viewport()->setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void MessageListView::mouseReleaseEvent(QMouseEvent *event)
{
    const bool tap = m_hold.isActive();
    m_hold.stop();
    if (event->button() != Qt::LeftButton || !tap || m_held)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || index != m_pressed)
        return;
    const QRect row = visualRect(index);
    const QJsonObject record = recordAt(index);
    const auto hit = m_delegate->layoutOf(record, this, row.width()).hitTest(event->position().toPoint() - row.topLeft());
    m_controller->tap(record, hit);
}

void MessageListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A second click is a click of its own (play, pause), never an edit.
    mousePressEvent(event);
}

void MessageListView::contextMenuEvent(QContextMenuEvent *event)
{
    QModelIndex index;
    QPoint at;
    if (event->reason() == QContextMenuEvent::Keyboard) {
        index = currentIndex();
        if (!index.isValid())
            return;
        const QRect row = visualRect(index);
        at = m_delegate->layoutOf(recordAt(index), this, row.width()).bubbleRect().translated(row.topLeft()).center();
    } else {
        at = event->pos();
        index = indexAt(at);
        if (!index.isValid())
            return;
        const QRect row = visualRect(index);
        if (m_delegate->layoutOf(recordAt(index), this, row.width()).hitTest(at - row.topLeft()).part ==
            bubble_paint::Part::None)
            return;
    }
    m_hold.stop();
    m_controller->openMenu(recordAt(index), viewport()->mapToGlobal(at));
    event->accept();
}

void MessageListView::keyPressEvent(QKeyEvent *event)
{
    m_keyboardFocus = true;
    const QModelIndex index = currentIndex();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        // Accepted here, so the platform sends no context menu event after it.
        if (index.isValid()) {
            const QRect row = visualRect(index);
            const QPoint at =
                m_delegate->layoutOf(recordAt(index), this, row.width()).bubbleRect().translated(row.topLeft()).center();
            m_controller->openMenu(recordAt(index), viewport()->mapToGlobal(at));
        }
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (index.isValid())
            m_controller->activate(recordAt(index));
        event->accept();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (index.isValid() && message_kinds::contentOf(recordAt(index)) == message_kinds::Content::Audio) {
            m_controller->seekBy(recordAt(index), (event->key() == Qt::Key_Right) != rtl ? kKeyStepMs : -kKeyStepMs);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
    viewport()->update();
}

void MessageListView::focusInEvent(QFocusEvent *event)
{
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
        m_keyboardFocus = true;
        // The newest message is where a reader starts (before the view picks the first).
        if (!currentIndex().isValid() && model() && model()->rowCount() > 0)
            setCurrentIndex(model()->index(model()->rowCount() - 1, 0));
    }
    QListView::focusInEvent(event);
}

void MessageListView::resizeEvent(QResizeEvent *event)
{
    // The bubbles' width follows the window's: a new width class measures the rows again.
    const int windowWidth = window()->width();
    if (windowWidth != m_windowWidth) {
        m_windowWidth = windowWidth;
        scheduleDelayedItemsLayout();
    }
    QListView::resizeEvent(event);
}

void MessageListView::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    if (!model())
        return;
    // Pictures of rows scrolled away are no longer waited for.
    QSet<QString> shown;
    const QRect area = viewport()->rect();
    for (QModelIndex index = indexAt(area.topLeft()); index.isValid(); index = model()->index(index.row() + 1, 0)) {
        const QRect row = visualRect(index);
        if (row.top() > area.bottom())
            break;
        shown.insert(message_kinds::idOf(recordAt(index)));
    }
    m_controller->keepLoading(shown);
}

void MessageListView::changeEvent(QEvent *event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::LayoutDirectionChange) {
        m_delegate->invalidate();
        scheduleDelayedItemsLayout();
    }
}
