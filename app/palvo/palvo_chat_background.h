#pragma once
// The background behind both conversation screens: the chat's wallpaper file, or the
// theme's default (plain dark, or the light doodle tiled at half its pixel size).

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <optional>

class PalvoChatBackground : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Wallpaper, PlainDark, Doodle };

    /// child fills the background (owned); wallpaperPath is the chat's picture, if any.
    explicit PalvoChatBackground(QWidget *child, std::optional<QString> wallpaperPath = std::nullopt,
                                 QWidget *parent = nullptr);

    /// Decides at build time; a path whose file is gone falls back to the default.
    static Kind choose(const std::optional<QString> &wallpaperPath, bool dark);

    void setWallpaperPath(std::optional<QString> path);
    Kind kind() const { return m_kind; }
    QWidget *child() const { return m_child; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    /// The chat's wallpaper scaled to the widget's size, made once per size: a list that
    /// scrolls over it repaints it on every frame.
    const QPixmap &wallpaperPicture();

    QWidget *m_child = nullptr;
    std::optional<QString> m_path;
    Kind m_kind = Kind::Doodle;
    QPixmap m_wallpaper;
    QPixmap m_picture;
};
