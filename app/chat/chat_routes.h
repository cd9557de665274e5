#pragma once
// What the conversation views hand to other features, each as a replaceable slot. A slot
// that is empty means the feature is not part of this build, and the entry that needs it
// is not offered.
//
//   chat_routes::routes().saveSticker = [](QByteArray bytes, QString ext) -> QCoro::Task<bool> {
//       co_return (co_await emoji_panel::saveSticker(bytes, ext)).ok();
//   };
//
// A slot is not itself a capturing lambda coroutine (its captures would be gone while it
// is suspended).

#include "toolkit/completion.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>

class ChatInput;
class QWidget;

namespace chat_routes {

/// Who a conversation's input writes as and to.
struct InputSetup {
    QString me;
    QString to;         ///< the peer's phone, or the group's id
    bool group = false;
    QString name;       ///< the peer's name (one-to-one): the reply bar names the peer by it
};
/// Builds the input under a conversation's messages (the composer).
using InputFactory = std::function<ChatInput *(const InputSetup &setup, QWidget *parent)>;

/// Stores a downloaded sticker in My stickers; true when it was written. ext is the
/// message's extension as it stands (the store decides which it keeps).
using StickerSink = std::function<QCoro::Task<bool>(QByteArray bytes, QString ext)>;

/// Starts a one-to-one call with phone (video or voice).
using CallStarter = std::function<void(const QString &phone, const QString &name, bool video)>;
/// Opens a person's contact screen over from's navigator; runs until it closes.
using ContactRoute = std::function<QCoro::Task<tk::Result>(QWidget *from, QString phone, QString name)>;

struct Routes {
    StickerSink saveSticker; ///< empty: "Save to my stickers" is not offered
    InputFactory makeInput;  ///< empty: the screen's own plain text row
    CallStarter startCall;   ///< empty: the call buttons are hidden
    ContactRoute openContact; ///< empty: the header does not open it and "View contact" is not offered
};

/// The slots in use (UI thread only).
Routes &routes();

} // namespace chat_routes
