// Faults seen while using the program in a window: typing into a dialog, the welcome
// screen on a narrow window, and the code field of the OTP screen.
#include "i18n.h"
#include "main.h"
#include "my_app.h"
#include "otp_page.h"
#include "palvo/palvo_welcome_page.h"
#include "prefs.h"
#include "toolkit/app_root.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/testing/overlay_driver.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

namespace {

/// A dialog body: a caption, then the given field.
QWidget *bodyWith(QWidget *field)
{
    auto *body = new QWidget;
    auto *box = new QVBoxLayout(body);
    box->addWidget(new QLabel(QStringLiteral("Group name"), body));
    field->setParent(body);
    box->addWidget(field);
    return body;
}

} // namespace

class QaScreensTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QPointer<MyApp> m_app;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        prefs::setFilePathForTesting(m_dir.filePath(QStringLiteral("prefs.json")));
        AppLang::setDeviceLanguageForTesting(QStringLiteral("en_US"));
        tk::Navigator::setAnimationsEnabled(false);
        // As the program runs: the application font is sized in pixels.
        QApplication::setFont(appFont());
    }

    void init()
    {
        m_app = new MyApp(std::nullopt, std::nullopt);
        m_app->resize(420, 780);
        m_app->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_app));
    }

    void cleanup() { delete m_app; }

    // A dialog that asks for text must take typing at once; it went to the dialog itself,
    // so "New group" needed a click into its name field first.
    void dialogFocusesItsFirstTextField_data()
    {
        QTest::addColumn<bool>("multiLine");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("line edit") << false << false;
        QTest::newRow("plain text edit") << true << false;
        QTest::newRow("read-only field is skipped") << false << true;
    }
    void dialogFocusesItsFirstTextField()
    {
        QFETCH(bool, multiLine);
        QFETCH(bool, readOnly);
        QWidget *field = multiLine ? static_cast<QWidget *>(new QPlainTextEdit) : new QLineEdit;
        if (auto *line = qobject_cast<QLineEdit *>(field))
            line->setReadOnly(readOnly);
        tk::DialogSpec spec;
        spec.title = QStringLiteral("New group");
        spec.content = bodyWith(field);
        spec.actions = {tk::DialogAction{QStringLiteral("Create"), true, tk::ActionRole::Primary,
                                         QStringLiteral("createButton"), {}}};
        auto task = tk::showDialog(m_app, std::move(spec));
        QTRY_VERIFY(tk::testing::topOverlay(m_app));
        auto *overlay = tk::testing::topOverlay(m_app);
        if (readOnly) {
            QCOMPARE(m_app->window()->focusWidget(), static_cast<QWidget *>(overlay));
        } else {
            QCOMPARE(m_app->window()->focusWidget(), field);
            // Keys go where the focus is, as they would from the keyboard.
            QTest::keyClicks(m_app->window()->focusWidget(), QStringLiteral("Team"));
            const QString typed = multiLine ? qobject_cast<QPlainTextEdit *>(field)->toPlainText()
                                            : qobject_cast<QLineEdit *>(field)->text();
            QCOMPARE(typed, QStringLiteral("Team"));
        }
        // Escape still closes it from inside the field.
        QTest::keyClick(m_app->window()->focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!tk::testing::topOverlay(m_app));
    }

    // Narrower than the picture plus its margins, the welcome screen scrolled sideways.
    void welcomeFitsANarrowWindow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("360 x 640") << 360 << 640;
        QTest::newRow("320 x 600") << 320 << 600;
        QTest::newRow("260 x 480") << 260 << 480;
        QTest::newRow("wide") << 1280 << 720;
    }
    void welcomeFitsANarrowWindow()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        auto *welcome = new PalvoWelcomePage({}, {}, {}, {});
        m_app->navigator()->replaceAll(welcome, tk::Transition::None);
        m_app->resize(width, height);
        QTRY_COMPARE(welcome->width(), width);
        QApplication::processEvents();
        auto *scroll = welcome->findChild<QScrollArea *>();
        QVERIFY(scroll);
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        // Nothing is cut at the side: the content is no wider than what shows of it.
        QVERIFY2(scroll->widget()->width() <= scroll->viewport()->width(),
                 qPrintable(QStringLiteral("content %1 > viewport %2")
                                .arg(scroll->widget()->width())
                                .arg(scroll->viewport()->width())));
        auto *doodle = welcome->findChild<QLabel *>(QStringLiteral("welcomeDoodle"));
        QVERIFY(doodle);
        QVERIFY(doodle->width() <= scroll->viewport()->width());
        QCOMPARE(doodle->width(), doodle->height());
        if (width >= 420)
            QCOMPARE(doodle->width(), 290);
    }

    // The code field is drawn larger than the body text; with a pixel-sized application
    // font it tried a negative point size ("QFont::setPointSizeF: Point size <= 0") and
    // stayed at the body size.
    void otpCodeFieldIsLarger()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Point size")));
        auto *page = new OtpPage(QStringLiteral("919876543210"));
        m_app->navigator()->replaceAll(page, tk::Transition::None);
        auto *code = page->findChild<QLineEdit *>(QStringLiteral("otpCode"));
        auto *name = page->findChild<QLineEdit *>(QStringLiteral("otpName"));
        QVERIFY(code && name);
        const QFontInfo codeFont(code->font());
        const QFontInfo nameFont(name->font());
        QVERIFY2(codeFont.pixelSize() >= nameFont.pixelSize() * 13 / 10,
                 qPrintable(QStringLiteral("code %1 px, name %2 px").arg(codeFont.pixelSize()).arg(nameFont.pixelSize())));
    }
};

QTEST_MAIN(QaScreensTest)
#include "screens_test.moc"
