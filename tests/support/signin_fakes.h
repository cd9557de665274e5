#pragma once
// Stand-ins the sign-in suites share: a verifier that answers as told and the plain page
// that takes the home screen's place.

#include <palvo/facilities.h>

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <QWidget>

/// Answers every prompt with `answer` and counts the prompts.
class FakeVerifier : public palvo::UserVerificationFacility {
public:
    bool isAvailable = true;
    bool answer = true;
    int prompts = 0;
    bool available() const override { return isAvailable; }
    QCoro::Task<bool> verify(QString) override
    {
        ++prompts;
        co_return answer;
    }
};

/// The page a finished sign-in opens instead of the home screen: "homeMarker", with the
/// account it was opened for in its "me" and "name" properties.
inline QWidget *homeMarker(QString me, QString name)
{
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("homeMarker"));
    w->setProperty("me", me);
    w->setProperty("name", name);
    return w;
}
