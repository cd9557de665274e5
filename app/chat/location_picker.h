#pragma once
// Choosing a point to send: LocationPickerPage ("Choose location") shows our tile map with
// a fixed pin at its middle, a place search, a button that goes to the device's position
// and "Send this location". pickLocationMessage pushes it and gives back the location
// text, or nothing when the user went back.

#include "chat/location_logic.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <optional>

class QLineEdit;
class QListWidget;
class QToolButton;
class QPushButton;
class Spinner;
class TileMap;

namespace location_widgets {

/// Pushes the picker over context's screen: "[loc]" + "lat,lon", or nothing.
QCoro::Task<std::optional<QString>> pickLocationMessage(QWidget *context);

/// The time limits of the place search (12 s in all) and of the position (15 s).
inline constexpr int kSearchLimitMs = 12000;
inline constexpr int kPositionLimitMs = 15000;

} // namespace location_widgets

class LocationPickerPage : public QWidget {
    Q_OBJECT
public:
    /// locateOnOpen: try the device's position quietly once shown (off for screenshots).
    explicit LocationPickerPage(bool locateOnOpen = true, QWidget *parent = nullptr);

    location_widgets::LatLng centre() const { return m_centre; }
    double zoom() const { return m_zoom; }
    const QJsonArray &results() const { return m_results; }
    bool searching() const { return m_searching; }
    bool locating() const { return m_locating; }
    TileMap *map() const { return m_map; }
    QLineEdit *searchField() const { return m_search; }
    QListWidget *resultList() const { return m_list; }

    /// Closes the page with the location text of the centre.
    void send();
    /// The device's position; quiet: no message on any failure (the try on opening).
    QCoro::Task<> goToMyLocation(bool quiet = false);
    void moveTo(const location_widgets::LatLng &point);
    QCoro::Task<> doSearch();
    /// Moves to a search result; a result without a usable "lat" and "lon" is ignored.
    void pickResult(const QJsonObject &result);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void snack(const QString &englishText);
    void showResults();
    void place();

    location_widgets::LatLng m_centre{20.5937, 78.9629};
    double m_zoom = 4;
    QJsonArray m_results;
    bool m_searching = false;
    bool m_locating = false;
    bool m_locateOnOpen = true;
    bool m_opened = false;
    int m_searchesRunning = 0; // the last reply to land sets the list


    TileMap *m_map = nullptr;
    QWidget *m_searchBox = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_go = nullptr;
    Spinner *m_searchSpinner = nullptr;
    QListWidget *m_list = nullptr;
    QToolButton *m_myLocation = nullptr;
    Spinner *m_locateSpinner = nullptr;
    QPushButton *m_send = nullptr;
};
