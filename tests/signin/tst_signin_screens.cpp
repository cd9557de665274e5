// The sign-in screens in the suites' window, with the program's font: how they look.
#include "app_window.h"
#include "core/i18n.h"
#include "prefs_sandbox.h"
#include "signin/otp_page.h"

#include <QFontInfo>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>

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
        const QString number = QChar(0x2066) + QStringLiteral("+919876543210") + QChar(0x2069);
        QVERIFY2(shown.contains(QStringLiteral("Enter the 6-digit OTP sent to ") + number + QLatin1Char('.')),
                 qPrintable(shown.join(" | ")));
    }

    // In Arabic the number read "919876543210+": the "+" took the sentence's direction and
    // stood after the digits.
    void codeScreenKeepsThePlusInFrontInArabic()
    {
        AppLang::set(QStringLiteral("ar"));
        palvo::test::AppWindow window;
        auto *page = window.show(new OtpPage(QStringLiteral("919876543210")));
        const QLabel *subtitle = nullptr;
        for (const QLabel *label : page->findChildren<QLabel *>())
            if (label->isVisible() && label->text().contains(QStringLiteral("919876543210")))
                subtitle = label;
        QVERIFY(subtitle);
        QCOMPARE(subtitle->layoutDirection(), Qt::RightToLeft);
        // Laid out as the label lays it out: the sentence's direction, one long line.
        const QString text = subtitle->text();
        QTextLayout layout(text, subtitle->font());
        QTextOption option;
        option.setTextDirection(subtitle->layoutDirection());
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(100000);
        layout.endLayout();
        // Where each glyph is drawn: the "+" must stand left of the digits, which read on
        // from it left to right.
        const auto leftOf = [&layout](int at) {
            const QList<QGlyphRun> runs = layout.glyphRuns(at, 1);
            return runs.isEmpty() ? -1.0 : runs.first().boundingRect().left();
        };
        const int plus = int(text.indexOf(QLatin1Char('+')));
        const double plusAt = leftOf(plus);
        const double firstDigitAt = leftOf(plus + 1);
        const double lastDigitAt = leftOf(plus + 12);
        QVERIFY(plusAt >= 0 && firstDigitAt >= 0 && lastDigitAt >= 0);
        QVERIFY2(plusAt < firstDigitAt && firstDigitAt < lastDigitAt,
                 qPrintable(QStringLiteral("\"+\" at %1, the first digit at %2, the last at %3")
                                .arg(plusAt)
                                .arg(firstDigitAt)
                                .arg(lastDigitAt)));
        AppLang::set(QString());
    }
};

QTEST_MAIN(SigninScreensTest)
#include "tst_signin_screens.moc"
