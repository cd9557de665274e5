#pragma once
// LanguagePage: placeholder until the full screen lands. Lists the languages; choosing
// one sets it and goes back.

#include <QWidget>

class LanguagePage : public QWidget {
    Q_OBJECT
public:
    explicit LanguagePage(QWidget *parent = nullptr);
};
