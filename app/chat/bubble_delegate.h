#pragma once
// BubbleDelegate: paints every message of a list as its bubble, with the layout and the
// media state that a MessageBubble would show, so the list builds no widget per message.
//
// Heights are measured once per message and room (the width bubbles may take) and kept
// by id; a record that changed is measured again. The full layouts of the rows drawn
// lately are kept for painting and hit tests.

#include "chat/bubble_painter.h"
#include "widgets/record_delegate.h"

#include <QCache>
#include <QHash>
#include <QJsonObject>
#include <QPointer>

#include <memory>

class BubbleController;
class RecordModel;

class BubbleDelegate : public RecordDelegate {
    Q_OBJECT
public:
    explicit BubbleDelegate(BubbleController *controller, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    /// The layout of a record's row as drawn in view, rowWidth wide.
    const bubble_paint::BubbleLayout &layoutOf(const QJsonObject &record, const QWidget *view,
                                               int rowWidth) const;
    /// True when the record no longer has the height its row was laid out with.
    bool heightChanged(const QJsonObject &record, const QWidget *view) const;
    /// Forgets every measure (the language, the font or the window's width class changed).
    void invalidate();
    /// Forgets one message (it left the list).
    void forget(const QString &id);
    /// Keeps the measures in step with model's changes as they come (view is the list the
    /// rows are measured for), so a layout finds a row measured before by its key alone.
    void follow(RecordModel *model, const QWidget *view);

private:
    struct Measured {
        QJsonObject record;
        qint64 room = 0; ///< the part of the room this row's height depends on
        bool system = false;
        int height = 0;
        bool fits(qint64 wholeRoom) const;
    };
    struct Laid {
        QJsonObject record;
        int width = 0;
        int windowWidth = 0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        std::unique_ptr<bubble_paint::BubbleLayout> layout;
    };
    static bubble_paint::Env envOf(const QWidget *view, int rowWidth);
    static qint64 roomOf(const bubble_paint::Env &env);
    static qint64 roomOf(int rowWidth, int windowWidth);
    int measure(const QJsonObject &record, const QWidget *view) const;
    int measure(const QString &id, const QJsonObject &record, const QWidget *view) const;
    void refresh(const QJsonObject &record, const QWidget *view) const;

    QPointer<BubbleController> m_controller;
    QPointer<RecordModel> m_followed;
    mutable QHash<QString, Measured> m_heights;
    mutable QCache<QString, Laid> m_layouts;
};
