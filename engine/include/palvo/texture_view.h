#pragma once
// Paints the newest frame of one texture, filling the widget (cropped to keep the aspect
// ratio), optionally mirrored. Unlike a video widget it shows in grab() and offscreen.

#include <QPointer>
#include <QWidget>

namespace palvo {

class TextureRegistry;

class TextureView : public QWidget {
    Q_OBJECT
public:
    explicit TextureView(QWidget *parent = nullptr);

    /// Follows `id` in `registry`; a null registry or id 0 shows nothing.
    void setTexture(TextureRegistry *registry, qint64 id);
    qint64 textureId() const { return m_id; }
    void setMirrored(bool mirrored);
    bool isMirrored() const { return m_mirrored; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<TextureRegistry> m_registry;
    QMetaObject::Connection m_connection;
    qint64 m_id = 0;
    bool m_mirrored = false;
};

} // namespace palvo
