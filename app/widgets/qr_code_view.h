#pragma once
// A QR code drawn at whatever size the widget has, always on whole device pixels.

#include "widgets/qr_code.h"

#include <QWidget>
#include <optional>

class QrCodeView : public QWidget {
    Q_OBJECT
public:
    explicit QrCodeView(QWidget *parent = nullptr);

    /// The text the symbol holds (empty shows nothing).
    void setText(const QString &text);
    QString text() const { return m_text; }
    bool hasSymbol() const { return m_modules.has_value(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    std::optional<QrModules> m_modules;
};
