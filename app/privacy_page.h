#pragma once
// PrivacyPage: placeholder until the full screen lands (a title and the way back).

#include <QWidget>

class PrivacyPage : public QWidget {
    Q_OBJECT
public:
    explicit PrivacyPage(QWidget *parent = nullptr);
};
