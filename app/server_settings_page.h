#pragma once
// ServerSettingsPage: placeholder until the full screen lands (a title and the way back).

#include <QWidget>

class ServerSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit ServerSettingsPage(QWidget *parent = nullptr);
};
