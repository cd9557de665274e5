// The home screens' layout in the suites' window: narrow and right to left, nothing is
// cut off.
#include "app_window.h"
#include "home/broadcast_page.h"
#include "prefs_sandbox.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QSignalSpy>

class HomeNarrowTest : public QObject {
    Q_OBJECT
    palvo::test::PrefsSandbox m_prefs;

private slots:
    void init() { m_prefs.fresh(); }

    // Right to left on a phone-wide window, the recipients' label ran off the page.
    void broadcastLabelsFitANarrowWindow()
    {
        palvo::test::AppWindow window({360, 640});
        window.setLanguage(QStringLiteral("ar"));
        auto *page = window.show(new BroadcastPage(QStringLiteral("919876543210")));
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
                                    .arg(label->text())
                                    .arg(label->sizeHint().width())
                                    .arg(label->width())));
            QVERIFY(needed <= label->height() + 1);
        }
    }
};

QTEST_MAIN(HomeNarrowTest)
#include "home_narrow_test.moc"
