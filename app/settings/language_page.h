#pragma once
// The language page: the device's language (the default) or one of the five languages,
// as single choices. A choice is stored and applied at once (AppLang::set re-translates
// every screen and the root flips the direction); the page stays open and redraws.

#include <QList>
#include <QWidget>

class QAbstractButton;

class LanguagePage : public QWidget {
    Q_OBJECT
public:
    explicit LanguagePage(QWidget *parent = nullptr);

private:
    /// Spec's pick: the marked entry does nothing; otherwise store, then redraw.
    void pick(const QString &value);
    /// Marks the entry of AppLang::choice() (a language change rebuilds texts, not rows).
    void redraw();

    QList<QAbstractButton *> m_rows; // "" first, then en, ml, ta, hi, ar
};
