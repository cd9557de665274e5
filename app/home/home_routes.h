#pragma once
// Everything the home screen opens, each as a replaceable slot: the conversation screens,
// the new chat, settings and profile screens, and the Status and Calls tabs. A slot starts
// with its default (today a stand-in: the screen is not part of this build yet); a feature
// sets its slot when it arrives, and a test swaps one to see what the home screen asks for.
//
//   home_routes::routes().openChat = [](QWidget *home, QString me, QString phone, QString name) {
//       return tk::Navigator::of(home)->push(new ChatPage(me, phone, name));
//   };
//
// A route runs until the screen it opened closes and gives back what it closed with; the
// home screen then reloads what that screen may have changed. Routes that only finish
// return home_routes::finished(): a slot is not itself a coroutine (a capturing lambda
// coroutine would lose its captures while suspended).

#include "toolkit/completion.h"

#include <QCoroTask>
#include <QString>

#include <functional>

class QWidget;

namespace home_routes {

using ChatRoute = std::function<QCoro::Task<tk::Result>(QWidget *home, QString me, QString phone, QString name)>;
using GroupRoute =
    std::function<QCoro::Task<tk::Result>(QWidget *home, QString me, QString groupId, QString name)>;
using ScreenRoute = std::function<QCoro::Task<tk::Result>(QWidget *home, QString me)>;
using TabFactory = std::function<QWidget *(QString me, QString name)>;

struct Routes {
    ChatRoute openChat;       ///< the one-to-one chat; the chats reload when it closes
    GroupRoute openGroup;     ///< the group chat; the groups reload when it closes
    ScreenRoute newChat;      ///< closes with "group" (new group) or a {"phone", "name"} map
    ScreenRoute openSettings; ///< closes with "logout" to log out
    ScreenRoute openProfile;  ///< closes with true when the profile changed the lists
    TabFactory statusTab;     ///< the Status tab's page
    TabFactory callsTab;      ///< the Calls tab's page
};

/// The slots in use (UI thread only).
Routes &routes();
/// Every slot at its default.
Routes defaults();

/// A route that is already done, with result.
QCoro::Task<tk::Result> finished(tk::Result result = std::nullopt);

} // namespace home_routes
