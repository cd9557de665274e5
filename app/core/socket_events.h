#pragma once
// Every real-time event of the system, by name (in = from the server, out = to it).
// Payload shapes are given beside each; the handlers live with the screens and services
// named there.

namespace socket_events {

// Connection (built into the client).
inline constexpr const char *kConnect = "connect";            // in: none
inline constexpr const char *kConnectError = "connect_error"; // in: error, "unauthorized" for a rejected token
inline constexpr const char *kDisconnect = "disconnect";      // in: reason (call services)

// Presence of this client.
inline constexpr const char *kAppState = "app_state"; // out: {"foreground": bool}

// One-to-one chat.
// out: {"from","to","text","replyTo"?,"cid"?}; with "cid" it asks for an acknowledgement,
// answered {"ok": ChatMessage} or {"error": text}
inline constexpr const char *kSendMessage = "send_message";
inline constexpr const char *kTyping = "typing";                  // out: {"from","to"}; in: {"from"}
inline constexpr const char *kNewMessage = "new_message";         // in: ChatMessage
inline constexpr const char *kMessageSent = "message_sent";       // in: ChatMessage (own, stored copy)
inline constexpr const char *kMessagesStatus = "messages_status"; // in: {"by","status"}
inline constexpr const char *kMessageDeleted = "message_deleted"; // in: {"id","kept"}
inline constexpr const char *kOnceOpened = "once_opened";         // in: {"id"}
inline constexpr const char *kPresence = "presence";              // in: {"phone","online"}
inline constexpr const char *kProfileUpdated = "profile_updated"; // in: {"phone"}

// Groups.
inline constexpr const char *kSendGroupMessage = "send_group_message";       // out: {"from","groupId","text","replyTo"?,"cid"?}, as "send_message"
inline constexpr const char *kNewGroupMessage = "new_group_message";         // in: ChatMessage with "groupId" (sender too)
inline constexpr const char *kGroupCreated = "group_created";                // in: not read
inline constexpr const char *kGroupUpdated = "group_updated";                // in: {"id"}
inline constexpr const char *kGroupRemoved = "group_removed";                // in: {"id"}
inline constexpr const char *kGroupMessageDeleted = "group_message_deleted"; // in: {"groupId","id"}

// Status updates.
inline constexpr const char *kStatusUpdated = "status_updated"; // in: not read

// One-to-one calls.
inline constexpr const char *kCallInvite = "call_invite";           // out: {"to","video"}
inline constexpr const char *kCallAccept = "call_accept";           // out: {"to"}
inline constexpr const char *kCallReject = "call_reject";           // out: {"to"}
inline constexpr const char *kCallEnd = "call_end";                 // out: {"to"}
inline constexpr const char *kCallSignal = "call_signal";           // out: {"to","data"}; in: {"from","data"}
inline constexpr const char *kCallIncoming = "call_incoming";       // in: {"from","name","video"}
inline constexpr const char *kCallAccepted = "call_accepted";       // in: {"from"}
inline constexpr const char *kCallRejected = "call_rejected";       // in: {"from"}
inline constexpr const char *kCallEnded = "call_ended";             // in: {"from"}
inline constexpr const char *kCallUnavailable = "call_unavailable"; // in: {"reason"}

// Group calls.
inline constexpr const char *kGcallStatus = "gcall_status";           // out: {"groupId"}
inline constexpr const char *kGcallJoin = "gcall_join";               // out: {"groupId"}
inline constexpr const char *kGcallLeave = "gcall_leave";             // out: {"groupId"}
inline constexpr const char *kGcallStart = "gcall_start";             // out: {"groupId","video"}
inline constexpr const char *kGcallSignal = "gcall_signal";           // out: {"groupId","to","data"}; in: {"groupId","from","data"}
inline constexpr const char *kGcallState = "gcall_state";             // in: {"groupId","active","video","count"}
inline constexpr const char *kGcallJoined = "gcall_joined";           // in: {"groupId","video","peers":[{"phone","name"}]}
inline constexpr const char *kGcallPeerJoined = "gcall_peer_joined";  // in: {"groupId","phone","name"}
inline constexpr const char *kGcallPeerLeft = "gcall_peer_left";      // in: {"groupId","phone"}
inline constexpr const char *kGcallError = "gcall_error";             // in: {"message"}

} // namespace socket_events
