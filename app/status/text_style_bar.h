#pragma once
// TextStyleBar: the text status editor's dark band of pickers: the background and text
// colour swatches (each row ends in the custom colour's rainbow button), the size slider
// with its value, the font chips and the bold and italic chips. It only reports what is
// picked; the editor keeps the style and tells the bar what to mark as current.

#include <QColor>
#include <QList>
#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QSlider;

class TextStyleBar : public QWidget {
    Q_OBJECT
public:
    /// size: where the slider starts.
    explicit TextStyleBar(double size, QWidget *parent = nullptr);

    /// The swatches' colours and the fonts' labels, in their order on the bar.
    static const QList<QRgb> &backgroundSwatches();
    static const QList<QRgb> &textSwatches();
    static const QStringList &fontLabels();

    /// Rings the swatches of these colours.
    void showColours(const QColor &background, const QColor &text);
    /// Checks the chip of this font alone.
    void showFont(int font);
    /// The size beside the slider, rounded.
    void showSize(double size);

signals:
    void backgroundPicked(const QColor &colour);
    void textColourPicked(const QColor &colour);
    /// The custom colour's button of the background row (true) or the text row.
    void customAsked(bool background);
    void sizeChanged(double size);
    void fontPicked(int font);
    void boldToggled(bool on);
    void italicToggled(bool on);

private:
    QWidget *swatches(const QList<QRgb> &colours, bool background);
    QWidget *sizeRow(double size);
    QWidget *chips();

    QSlider *m_slider = nullptr;
    QLabel *m_sizeValue = nullptr;
    QList<QAbstractButton *> m_bgSwatches;
    QList<QAbstractButton *> m_textSwatches;
    QList<QAbstractButton *> m_fontChips;
};
