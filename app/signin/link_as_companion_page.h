#pragma once
// The new device's side of linking: asks for a link code, shows it with its QR code and
// polls until another signed-in device approves it.

#include <QCoroTask>
#include <QWidget>
#include <optional>

class QLabel;
class QTimer;
class QStackedWidget;
class QrCodeView;

class LinkAsCompanionPage : public QWidget {
    Q_OBJECT
public:
    explicit LinkAsCompanionPage(QWidget *parent = nullptr);
    ~LinkAsCompanionPage() override;

    std::optional<QString> code() const { return m_code; }
    std::optional<QString> error() const { return m_error; }
    bool polling() const;

    /// Seam for tests: the poll period (2 s).
    static void setPollIntervalForTesting(int ms);

private:
    QCoro::Task<> request();
    QCoro::Task<> poll();
    void render();
    bool isOpen() const;

    std::optional<QString> m_code;
    std::optional<QString> m_error;
    QTimer *m_timer = nullptr;
    // Every request starts a new generation; replies of an older one are dropped.
    quint64 m_generation = 0;
    bool m_pollInFlight = false;
    bool m_approved = false;

    QrCodeView *m_qr = nullptr;
    QWidget *m_qrCard = nullptr;
    QStackedWidget *m_status = nullptr;
    QLabel *m_codeLabel = nullptr;
    QLabel *m_errorLabel = nullptr;
};
