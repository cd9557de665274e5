#pragma once
// Latest-frame textures: a producer (the WebRTC plug-in) pushes frames under an id,
// a view paints the newest one. Everything on the UI thread.

#include <QImage>
#include <QObject>

namespace palvo {

class TextureRegistry : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual qint64 registerTexture() = 0;
    virtual void unregisterTexture(qint64 id) = 0;
    virtual void pushFrame(qint64 id, const QImage &frame) = 0;
    virtual QImage latestFrame(qint64 id) const = 0;

signals:
    void frameAvailable(qint64 id);
};

} // namespace palvo
