/*
 * A map screen for choosing a point to send. pickLocationMessage pushes LocationPickerPage on the
 * navigator and awaits the value the page pops, turning an empty or absent result into nothing.
 * The page keeps m_centre and m_zoom in step with the TileMap's camera, so send() reports what
 * lies under the middle of the map. A place search fetches JSON from the configured search service
 * into m_results, mirrored row for row in m_list, and picking a row moves the map there. The
 * search box and position button are children of the map, laid over it by place() whenever the
 * page is shown or the map resizes.
 */
#include "chat/location_picker.h"

#include "chat/tile_map.h"
#include "chat/tile_math.h"
#include "core/api.h"
#include "core/facilities.h"
#include "core/i18n.h"
#include "core/map_config.h"
#include "widgets/spinner.h"
#include "widgets/styles.h"
#include "widgets/text.h"

#include "palvo/facilities.h"
#include "toolkit/accessibility.h"
#include "toolkit/app_bar.h"
#include "toolkit/helpers.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <cmath>

using location_widgets::LatLng;

namespace location_widgets {

QCoro::Task<std::optional<QString>> pickLocationMessage(QWidget *context)
{
    // Without a navigator above context there is nowhere to push the page.
    auto *nav = tk::Navigator::of(context);
    if (!nav)
        co_return std::nullopt;
    const std::optional<QString> text = co_await nav->pushFor<QString>(new LocationPickerPage);
    // An empty text counts the same as going back.
    if (!text || text->isEmpty())
        co_return std::nullopt;
    co_return text;
}

} // namespace location_widgets

namespace {

/// A search result's "lat" or "lon": a number, or a text that reads as one.
std::optional<double> coordinateOf(const QJsonValue &value)
{
    double number = 0;
    if (value.isDouble()) {
        number = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        // Search services may give coordinates as text, so surrounding spaces are trimmed before
        // parsing.
        number = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Infinite or NaN values are refused whether they came as a number or were parsed from text.
    return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

} // namespace

LocationPickerPage::LocationPickerPage(bool locateOnOpen, QWidget *parent) : QWidget(parent), m_locateOnOpen(locateOnOpen)
{
    setObjectName(QStringLiteral("locationPickerPage"));
    tk::setRole(this, "page");
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new tk::AppBar(i18n::tr(QStringLiteral("Choose location")), this);
    column->addWidget(bar);
    onLanguageChange(bar, [bar] { bar->setTitle(i18n::tr(QStringLiteral("Choose location"))); });

    m_map = new TileMap(this);
    // Puts the map at the starting centre and zoom before it is shown.
    m_map->moveTo(m_centre, m_zoom);
    // Each cameraChanged report overwrites m_centre and m_zoom, which is how send() learns where
    // the map was left.
    connect(m_map, &TileMap::cameraChanged, this, [this](LatLng centre, double zoom) {
        m_centre = centre;
        m_zoom = zoom;
    });
    // The filter lets the page re-place its floating overlays on each map resize, since they sit
    // outside any layout.
    m_map->installEventFilter(this);
    column->addWidget(m_map, 1);

    // The search box floats over the top of the map.
    m_searchBox = new QFrame(m_map);
    m_searchBox->setObjectName(QStringLiteral("searchBox"));
    tk::setRole(m_searchBox, "card");
    auto *searchColumn = new QVBoxLayout(m_searchBox);
    searchColumn->setContentsMargins(6, 4, 6, 4);
    searchColumn->setSpacing(2);
    auto *searchRow = new QHBoxLayout;
    m_search = new QLineEdit(m_searchBox);
    m_search->setObjectName(QStringLiteral("placeSearch"));
    tk::makeSearchField(m_search, i18n::tr(QStringLiteral("Search place")));
    searchRow->addWidget(m_search, 1);
    m_searchSpinner = new Spinner(20, m_searchBox);
    m_searchSpinner->hide();
    searchRow->addWidget(m_searchSpinner);
    m_go = new QToolButton(m_searchBox);
    m_go->setObjectName(QStringLiteral("searchGo"));
    tk::setRole(m_go, "iconButton");
    tk::bindIcon(m_go, QStringLiteral("forward"));
    m_go->setAutoRaise(true);
    m_go->setFocusPolicy(Qt::StrongFocus);
    searchRow->addWidget(m_go);
    searchColumn->addLayout(searchRow);
    m_list = new QListWidget(m_searchBox);
    m_list->setObjectName(QStringLiteral("placeResults"));
    m_list->setWordWrap(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setIconSize(QSize(20, 20));
    m_list->hide();
    searchColumn->addWidget(m_list);
    connect(m_search, &QLineEdit::returnPressed, this, [this] { doSearch(); });
    connect(m_go, &QToolButton::clicked, this, [this] { doSearch(); });
    // Rows of m_list and entries of m_results are filled together in showResults, so the row index
    // picks the matching result.
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        pickResult(m_results.at(m_list->row(item)).toObject());
    });
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        pickResult(m_results.at(m_list->row(item)).toObject());
    });

    // The button's parent is the map, so place() positions it by hand.
    m_myLocation = new QToolButton(m_map);
    m_myLocation->setObjectName(QStringLiteral("myLocation"));
    m_myLocation->setFixedSize(48, 48);
    m_myLocation->setIconSize(QSize(24, 24));
    m_myLocation->setFocusPolicy(Qt::StrongFocus);
    tk::setRole(m_myLocation, "fab");
    tk::bindIcon(m_myLocation, QStringLiteral("my_location"));
    connect(m_myLocation, &QToolButton::clicked, this, [this] { goToMyLocation(false); });
    // The spinner sits inside the 48-pixel button at 12,12, which centres its 24 pixels.
    m_locateSpinner = new Spinner(24, m_myLocation);
    m_locateSpinner->move(12, 12);
    m_locateSpinner->hide();

    auto *bottom = new QWidget(this);
    auto *bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(16, 10, 16, 12);
    m_send = new QPushButton(bottom);
    m_send->setObjectName(QStringLiteral("sendLocation"));
    tk::setRole(m_send, "filled");
    tk::bindIcon(m_send, QStringLiteral("send"), QColor(Qt::white), 20);
    m_send->setMinimumHeight(44);
    m_send->setMaximumWidth(560);
    connect(m_send, &QPushButton::clicked, this, &LocationPickerPage::send);
    bottomRow->addStretch(1);
    // Stretches of 1 on each side against 100 for the button keep it nearly full-width, up to its
    // 560-pixel maximum, and centred.
    bottomRow->addWidget(m_send, 100);
    bottomRow->addStretch(1);
    column->addWidget(bottom);

    onLanguageChange(this, [this] {
        m_search->setPlaceholderText(i18n::tr(QStringLiteral("Search place")));
        m_search->setAccessibleName(i18n::tr(QStringLiteral("Search place")));
        tk::setTip(m_go, i18n::tr(QStringLiteral("Search")));
        tk::setTip(m_myLocation, i18n::tr(QStringLiteral("My location")));
        m_list->setAccessibleName(i18n::tr(QStringLiteral("Places found")));
        m_send->setText(i18n::tr(QStringLiteral("Send this location")));
    });
    tk::setFirstFocus(m_search);
}

void LocationPickerPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    place();
    // m_opened makes the quiet locate run only on the first show, not each time the page
    // reappears.
    if (!m_opened) {
        m_opened = true;
        if (m_locateOnOpen)
            goToMyLocation(true);
    }
}

bool LocationPickerPage::eventFilter(QObject *watched, QEvent *event)
{
    // Returning the base result lets the resize reach the map as usual.
    if (watched == m_map && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void LocationPickerPage::place()
{
    const int margin = 10;
    // Example: a 400-pixel map gives a 380-pixel box at x 10; a 1000-pixel map gives 560 at x 220.
    const int width = std::min(m_map->width() - 2 * margin, 560);
    const int x = (m_map->width() - width) / 2;
    if (m_list->isVisible()) {
        // Rows are at least 40 pixels high. With 3 results the list is 124 high, and 6 results
        // give 244; the 260 cap takes over when rows are taller.
        const int row = std::max(m_list->sizeHintForRow(0), 40);
        m_list->setFixedHeight(std::min(260, int(m_results.size()) * row + 4));
    }
    m_searchBox->setFixedWidth(width);
    // adjustSize lets the box grow or shrink in height as the list shows or hides.
    m_searchBox->adjustSize();
    m_searchBox->move(x, margin);
    m_searchBox->raise();
    // The position button keeps to the lower right, where map controls sit, in both directions.
    m_myLocation->move(m_map->width() - m_myLocation->width() - 16, m_map->height() - m_myLocation->height() - 36);
    m_myLocation->raise();
}

void LocationPickerPage::snack(const QString &englishText)
{
    tk::showBottomMessage(this, i18n::tr(englishText));
}

void LocationPickerPage::send()
{
    // Pops only when a navigator exists and reports this page open; otherwise the press does
    // nothing.
    if (auto *nav = tk::Navigator::of(this); nav && tk::Navigator::isOpen(this))
        nav->pop(tile_math::locationMessage(m_centre));
}

void LocationPickerPage::moveTo(const LatLng &point)
{
    m_centre = point;
    // A picked place or the device's position is always shown at zoom 16, whatever the zoom was
    // before.
    m_zoom = 16;
    m_map->moveTo(point, 16);
}

QCoro::Task<> LocationPickerPage::goToMyLocation(bool quiet)
{
    auto self = tk::guard(this);
    // A second press while a lookup runs is ignored rather than starting another.
    if (m_locating)
        co_return;
    m_locating = true;
    m_locateSpinner->show();
    // The icon turns transparent so only the spinner shows in the button.
    tk::bindIcon(m_myLocation, QStringLiteral("my_location"), QColor(Qt::transparent));
    // finish undoes the busy look; each path after this point on which the page still exists calls
    // it before leaving.
    const auto finish = [this] {
        m_locating = false;
        m_locateSpinner->hide();
        tk::bindIcon(m_myLocation, QStringLiteral("my_location"));
    };
    // The first use loads the media module (the facility lives there) on a worker.
    auto *geo = co_await facilities::loadGeolocation();
    // The page may have closed while loading; self then reads null and nothing of the page is
    // touched.
    if (!self)
        co_return;
    if (!geo || !geo->serviceEnabled()) {
        if (!quiet)
            snack(QStringLiteral("Location service is off. Turn it on in device settings"));
        finish();
        co_return;
    }
    if (geo->permissionDenied()) {
        if (!quiet)
            snack(QStringLiteral("Location permission is needed"));
        finish();
        co_return;
    }
    // Held through a QPointer so the facility can be checked again after the position wait.
    QPointer<palvo::GeolocationFacility> source(geo);
    const std::optional<palvo::GeoPosition> position = co_await geo->currentPosition(location_widgets::kPositionLimitMs);
    if (!self)
        co_return;
    finish();
    if (position) {
        moveTo({position->latitude, position->longitude});
        co_return;
    }
    if (quiet)
        co_return;
    // A refusal given during the wait is told apart from a plain failure.
    if (source && source->permissionDenied())
        snack(QStringLiteral("Location permission is needed"));
    else
        snack(QStringLiteral("Could not get the location. Try again"));
}

QCoro::Task<> LocationPickerPage::doSearch()
{
    auto self = tk::guard(this);
    const QString query = m_search->text().trimmed();
    if (query.isEmpty())
        co_return;
    m_search->clearFocus();
    m_map->setFocus(Qt::OtherFocusReason);
    // Searches may overlap; the count keeps the spinner up until the last running one returns, and
    // m_searching mirrors it.
    ++m_searchesRunning;
    m_searching = true;
    m_go->hide();
    m_searchSpinner->show();
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("q"), query);
    q.addQueryItem(QStringLiteral("format"), QStringLiteral("json"));
    // At most six places are asked for, and place() sizes the list around them.
    q.addQueryItem(QStringLiteral("limit"), QStringLiteral("6"));
    const QString address =
        map_config::searchBaseUrl() + QStringLiteral("/search?") + q.toString(QUrl::FullyEncoded);
    api::Options options{location_widgets::kSearchLimitMs, {}};
    // The search request carries the User-Agent from map_config.
    options.headers.insert(QStringLiteral("User-Agent"), QString::fromLatin1(map_config::kSearchUserAgent));
    const api::Result reply = co_await api::get(address, options);
    if (!self)
        co_return;
    // The count drops before the reply is checked, so a failed search still clears the busy look.
    if (--m_searchesRunning == 0) {
        m_searching = false;
        m_searchSpinner->hide();
        m_go->show();
    }
    if (!reply) {
        snack(QStringLiteral("Search failed. Check your internet"));
        co_return;
    }
    if (reply->status != 200) {
        snack(QStringLiteral("Search failed"));
        co_return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(reply->body);
    // Only a JSON array is taken as results; an object or an unparsable body counts as a failure
    // and leaves the old list.
    if (!doc.isArray()) {
        snack(QStringLiteral("Search failed"));
        co_return;
    }
    m_results = doc.array();
    showResults();
    // An empty array hides the list and reports that nothing was found.
    if (m_results.isEmpty())
        snack(QStringLiteral("Place not found"));
}

void LocationPickerPage::showResults()
{
    m_list->clear();
    for (const QJsonValue &entry : m_results) {
        // An entry without display_name shows an empty label but still takes a row, keeping rows
        // aligned with m_results.
        auto *item = new QListWidgetItem(tk::icon(QStringLiteral("place")),
                                         entry.toObject().value(QStringLiteral("display_name")).toString());
        m_list->addItem(item);
    }
    m_list->setVisible(!m_results.isEmpty());
    if (!m_results.isEmpty())
        m_list->setCurrentRow(0);
    place();
}

void LocationPickerPage::pickResult(const QJsonObject &result)
{
    const auto lat = coordinateOf(result.value(QStringLiteral("lat")));
    const auto lon = coordinateOf(result.value(QStringLiteral("lon")));
    // Both coordinates must be usable; otherwise the list stays open and the map does not move.
    if (!lat || !lon)
        return;
    // Clearing the results hides the list before moving to the place.
    m_results = {};
    showResults();
    moveTo({*lat, *lon});
}
