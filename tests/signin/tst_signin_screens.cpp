// The sign-in screens in the suites' window, with the program's font: how they look.
#include "app_window.h"
#include "prefs_sandbox.h"
#include "signin/otp_page.h"

#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QSignalSpy>

class SigninScreensTest : public QObject {
    Q_OBJECT
    palvo::test::PrefsSandbox m_prefs;

private slots:
    void init() { m_prefs.fresh(); }

    // The code field is drawn larger than the body text; with a pixel-sized application
    // font it tried a negative point size ("QFont::setPointSizeF: Point size <= 0") and
    // stayed at the body size.
    void otpCodeFieldIsLarger()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Point size")));
        palvo::test::AppWindow window;
        auto *page = window.show(new OtpPage(QStringLiteral("919876543210")));
        auto *code = page->findChild<QLineEdit *>(QStringLiteral("otpCode"));
        auto *name = page->findChild<QLineEdit *>(QStringLiteral("otpName"));
        QVERIFY(code && name);
        const QFontInfo codeFont(code->font());
        const QFontInfo nameFont(name->font());
        QVERIFY2(codeFont.pixelSize() >= nameFont.pixelSize() * 13 / 10,
                 qPrintable(QStringLiteral("code %1 px, name %2 px").arg(codeFont.pixelSize()).arg(nameFont.pixelSize())));
    }

    // The number the code went to reads with its "+", as on every other screen.
    void codeScreenNamesTheNumberWithItsPlus()
    {
        palvo::test::AppWindow window;
        auto *page = window.show(new OtpPage(QStringLiteral("919876543210")));
        QStringList shown;
        for (const QLabel *label : page->findChildren<QLabel *>())
            if (label->isVisible())
                shown << label->text();
        QVERIFY2(shown.contains(QStringLiteral("Enter the 6-digit OTP sent to +919876543210.")), qPrintable(shown.join(" | ")));
    }
};

QTEST_MAIN(SigninScreensTest)
#include "tst_signin_screens.moc"
