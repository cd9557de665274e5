#pragma once
// The privacy policy: nine sections in a fixed order in one scrolling column. The texts
// go through the translation but have no table entries, so they stay English; the
// contact address is the build's PALVO_CONTACT_EMAIL.

#include <QStringList>
#include <QWidget>

class PrivacyPage : public QWidget {
    Q_OBJECT
public:
    explicit PrivacyPage(QWidget *parent = nullptr);

    /// The section headings, in the order shown (English keys).
    static QStringList headings();
    /// The operator's contact address (a build setting).
    static QString contactEmail();
};
