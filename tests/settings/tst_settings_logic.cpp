// placeholder
#include <QTest>
class TestSettingsLogic : public QObject { Q_OBJECT };
QTEST_MAIN(TestSettingsLogic)
#include "tst_settings_logic.moc"
