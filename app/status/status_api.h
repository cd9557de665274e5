#pragma once
// The status requests the screens make: posting, uploading a photo or video, seen
// reports, viewers and deleting. Bodies of POST "/status" are written with their keys in
// a fixed order (see status_logic::orderedJson).

#include <QByteArray>
#include <QCoroTask>
#include <QJsonArray>
#include <QString>

#include <optional>

namespace status_api {

/// POST "/status" with this JSON body; true only on 200 (a refusal and no answer are both
/// false: every caller treats them alike).
QCoro::Task<bool> postStatus(QByteArray body);
/// The body of a photo or video post.
QByteArray mediaBody(const QString &kind, const QString &storedName, const QString &caption);
/// The body of a text post.
QByteArray textBody(const QString &text, const QString &bg, const QString &style);
/// POST "/upload_raw?ext=" + ext: the stored name, or nothing.
QCoro::Task<std::optional<QString>> uploadStatus(QByteArray bytes, QString ext);
/// POST "/status/<id>/seen", not waited for; its answer is ignored.
void markSeen(const QString &id);
/// GET "/status/<id>/viewers": the list, empty on any problem.
QCoro::Task<QJsonArray> viewers(QString id);
/// POST "/status/<id>/delete": false only when no answer came.
QCoro::Task<bool> remove(QString id);

} // namespace status_api
