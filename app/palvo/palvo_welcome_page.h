#pragma once
// PalvoWelcomePage: the greeting, the agreement to the privacy policy and terms, the
// language choice and "Agree and continue". The agreement is never stored.

#include <QPixmap>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class Text;

class PalvoWelcomePage : public QWidget {
    Q_OBJECT
public:
    using Callback = std::function<void()>;
    PalvoWelcomePage(Callback onContinue, Callback onPrivacy, Callback onTerms, Callback onLanguage,
                     QWidget *parent = nullptr);

    bool agreed() const { return m_agreed; }

    /// The agreement sentence as rich text, each piece translated on its own.
    static QString agreementHtml();
    /// The same sentence as plain text (the check box's accessible name).
    static QString agreementText();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitDoodle();
    void setAgreed(bool agreed);
    void retranslate();
    void linkActivated(const QString &link);

    Callback m_onContinue, m_onPrivacy, m_onTerms, m_onLanguage;
    bool m_agreed = false;
    QLabel *m_doodle = nullptr;
    QPixmap m_art;
    QCheckBox *m_check = nullptr;
    QLabel *m_sentence = nullptr;
    QPushButton *m_language = nullptr;
    QLabel *m_languageName = nullptr;
    QPushButton *m_continue = nullptr;
};
