#include <QtTest>
class TestCallLogic : public QObject { Q_OBJECT };
QTEST_MAIN(TestCallLogic)
#include "tst_call_logic.moc"
