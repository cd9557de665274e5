#pragma once
// GroupInfoHeader: the top of the group information screen: the photo with the camera
// button and "Remove photo", the name centred with the edit button after it, the member
// count and, for plain members, the note that only admins change these. It shows a
// group's detail with the controls its viewer has; the screen does what they ask.

#include "groups/group_info_logic.h"

#include <QWidget>

class GroupNameLine;
class PhotoHeader;
class Text;

class GroupInfoHeader : public QWidget {
    Q_OBJECT
public:
    /// gap: between its rows (the spacing of the column it stands in).
    explicit GroupInfoHeader(int gap, QWidget *parent = nullptr);

    void setDetail(const group_info::Detail &detail, const group_info::Controls &controls);
    /// Turns the camera, "Remove photo" and the edit button off while a change runs.
    void setBusy(bool busy);

signals:
    void changePhotoAsked();
    void removePhotoAsked();
    void renameAsked();

private:
    PhotoHeader *m_photo = nullptr;
    GroupNameLine *m_nameLine = nullptr;
    Text *m_count = nullptr;
    Text *m_note = nullptr;
};
