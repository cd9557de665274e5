// Faults seen while using the program in a window: typing into a dialog, the welcome
// screen on a narrow window, and the code field of the OTP screen.
#include "home/broadcast_page.h"
#include "core/i18n.h"
#include "start/main.h"
#include "start/my_app.h"
#include "signin/otp_page.h"
#include "palvo/palvo_welcome_page.h"
#include "core/prefs.h"
#include "toolkit/app_root.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/testing/overlay_driver.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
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

/// Left and right edge of what is drawn on the button, over its own fill colour.
QPair<int, int> inkSpan(const QImage &img)
{
    const QRgb fill = img.pixel(img.width() / 2, 3);
    int left = img.width(), right = -1;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            if (qAbs(qRed(c) - qRed(fill)) + qAbs(qGreen(c) - qGreen(fill)) + qAbs(qBlue(c) - qBlue(fill)) > 120) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
        }
    }
    return {left, right};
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

    // Closing a dialog left the keyboard nowhere: after "Server not found" was answered, typing
    // no longer reached the address field beneath it.
    void closingADialogGivesTheFocusBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("escape") << QStringLiteral("escape");
        QTest::newRow("button") << QStringLiteral("button");
        QTest::newRow("enter") << QStringLiteral("enter");
    }
    void closingADialogGivesTheFocusBack()
    {
        QFETCH(QString, how);
        auto *page = new QWidget;
        auto *box = new QVBoxLayout(page);
        auto *address = new QLineEdit(page);
        box->addWidget(address);
        box->addWidget(new QLineEdit(page));
        m_app->navigator()->replaceAll(page, tk::Transition::None);
        QVERIFY(QTest::qWaitForWindowActive(m_app));
        address->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(address));

        auto answer = std::make_shared<std::optional<bool>>();
        [](QWidget *context, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
            *out = co_await tk::confirm(context, QStringLiteral("Server not found"), QStringLiteral("Save anyway?"),
                                        QStringLiteral("No"), QStringLiteral("Save"));
        }(page, answer);
        QTRY_VERIFY(tk::testing::topOverlay(m_app));
        QVERIFY(QApplication::focusWidget() != address);
        if (how == QLatin1String("escape"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else if (how == QLatin1String("enter"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        else
            QVERIFY(tk::testing::press(QStringLiteral("No")));
        QTRY_VERIFY(answer->has_value());
        QTRY_VERIFY(!tk::testing::topOverlay(m_app));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(address));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("127.0.0.1"));
        QCOMPARE(address->text(), QStringLiteral("127.0.0.1"));
    }

    // A screen that opened took no typing until a field was clicked (the code screen after
    // "Send OTP"); coming back, the keyboard must return to the field it had.
    void aNewScreenTakesTheKeyboard_data()
    {
        QTest::addColumn<bool>("animated");
        QTest::newRow("no transition") << false;
        QTest::newRow("sliding in") << true;
    }
    void aNewScreenTakesTheKeyboard()
    {
        QFETCH(bool, animated);
        auto *first = new QWidget;
        auto *firstBox = new QVBoxLayout(first);
        firstBox->addWidget(new QLineEdit(first));
        auto *number = new QLineEdit(first);
        firstBox->addWidget(number);
        m_app->navigator()->replaceAll(first, tk::Transition::None);
        QVERIFY(QTest::qWaitForWindowActive(m_app));
        number->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(number));

        auto *second = new QWidget;
        auto *secondBox = new QVBoxLayout(second);
        auto *caption = new QLabel(QStringLiteral("Verify OTP"), second);
        secondBox->addWidget(caption);
        auto *code = new QLineEdit(second);
        secondBox->addWidget(code);
        tk::Navigator::setAnimationsEnabled(animated);
        auto waiter = m_app->navigator()->push(second, tk::Transition::Slide);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(code));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("123456"));
        QCOMPARE(code->text(), QStringLiteral("123456"));
        QVERIFY(number->text().isEmpty());

        m_app->navigator()->pop();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(number));
        tk::Navigator::setAnimationsEnabled(false);
    }

    // A page opened while a dialog is up leaves the dialog's field with the keyboard.
    void aPageBeneathADialogLeavesTheDialogTheKeyboard()
    {
        auto *page = new QWidget;
        new QVBoxLayout(page);
        m_app->navigator()->replaceAll(page, tk::Transition::None);
        QVERIFY(QTest::qWaitForWindowActive(m_app));
        auto *field = new QLineEdit;
        tk::DialogSpec spec;
        spec.title = QStringLiteral("New group");
        spec.content = bodyWith(field);
        spec.actions = {tk::DialogAction{QStringLiteral("Create"), true, tk::ActionRole::Primary,
                                         QStringLiteral("createButton"), {}}};
        auto task = tk::showDialog(m_app, std::move(spec));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        auto *below = new QWidget;
        auto *belowBox = new QVBoxLayout(below);
        belowBox->addWidget(new QLineEdit(below));
        auto waiter = m_app->navigator()->push(below, tk::Transition::None);
        QTest::qWait(50);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        QVERIFY(tk::testing::press(QStringLiteral("Create")));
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

    // A filled button with an icon keeps its icon and text together in the middle, in both
    // directions; right to left, the text went to the far edge, away from its icon.
    void iconButtonContentIsCentred_data()
    {
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<QString>("text");
        QTest::newRow("left to right") << false << QStringLiteral("Send broadcast");
        QTest::newRow("right to left, English") << true << QStringLiteral("Send broadcast");
        QTest::newRow("right to left, Arabic") << true << QString::fromUtf8("إرسال البث");
    }
    void iconButtonContentIsCentred()
    {
        QFETCH(bool, rtl);
        QFETCH(QString, text);
        // The whole window flips, as a language choice does.
        AppLang::set(rtl ? QStringLiteral("ar") : QString());
        auto *page = new QWidget;
        auto *box = new QVBoxLayout(page);
        auto *button = new QPushButton(text, page);
        tk::setRole(button, "filled");
        tk::bindIcon(button, QStringLiteral("send"), tk::currentTheme().onFilledButton, 20);
        box->addWidget(button);
        box->addStretch(1);
        m_app->navigator()->replaceAll(page, tk::Transition::None);
        m_app->resize(420, 400);
        QTRY_VERIFY(button->isVisible() && button->width() > 300);
        const QImage img = button->grab().toImage();
        const auto [left, right] = inkSpan(img);
        QVERIFY(right > left);
        // The drawn content (radius corners aside) is balanced around the middle.
        const int centre = (left + right) / 2;
        QVERIFY2(qAbs(centre - img.width() / 2) < img.width() / 10,
                 qPrintable(QStringLiteral("ink %1..%2 in %3").arg(left).arg(right).arg(img.width())));
        QVERIFY2(right - left < img.width() / 2,
                 qPrintable(QStringLiteral("ink %1..%2 in %3").arg(left).arg(right).arg(img.width())));
        AppLang::set(QString());
    }

    // Right to left on a phone-wide window, the recipients' label ran off the page.
    void broadcastLabelsFitANarrowWindow()
    {
        AppLang::set(QStringLiteral("ar"));
        auto *page = new BroadcastPage(QStringLiteral("919876543210"));
        m_app->navigator()->replaceAll(page, tk::Transition::None);
        m_app->resize(360, 640);
        QTRY_COMPARE(page->width(), 360);
        QApplication::processEvents();
        const auto labels = page->findChildren<QLabel *>();
        QVERIFY(!labels.isEmpty());
        for (const QLabel *label : labels) {
            if (!label->isVisible() || label->text().isEmpty() || !label->pixmap().isNull())
                continue;
            const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
            QVERIFY2(label->wordWrap() || label->sizeHint().width() <= label->width(),
                     qPrintable(QStringLiteral("cut: \"%1\" needs %2 px, has %3")
                                    .arg(label->text()).arg(label->sizeHint().width()).arg(label->width())));
            QVERIFY(needed <= label->height() + 1);
        }
        AppLang::set(QString());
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
