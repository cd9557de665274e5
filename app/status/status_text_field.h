#pragma once
// StatusTextField: the text status editor's field. Centred lines, centred in its height,
// without frame or fill, at most the post's length in UTF-16 units (a paste is cut where it
// overflows, never inside a surrogate pair). Its hint is drawn centred where the first line
// will be (Qt's own starts at the leading edge).

#include <QColor>
#include <QString>
#include <QTextEdit>

class StatusTextField : public QTextEdit {
public:
    explicit StatusTextField(QWidget *parent);
    /// Centres every paragraph, those typed later too.
    void setAlignmentAll();
    void setHint(const QString &hint, const QColor &colour);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void centre();
    void limit(int pos, int added);

    bool m_limiting = false;
    int m_top = -1;
    QString m_hint;
    QColor m_hintColour;
};
