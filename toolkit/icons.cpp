/*
 * Builds tinted icons from a fixed table of SVG bodies keyed by name. svgFor wraps a body in a
 * 24-unit SVG document in the tint's opaque colour, iconPixmap renders that into a transparent
 * pixmap and applies the tint's alpha as opacity, and icon gathers five sizes in normal and
 * disabled tints into a QIcon cached per name, tint and mirroring. bindIcon sets a button's icon
 * and, for buttons that use the theme tint, connects once to ThemeNotifier so the icon is rebuilt
 * from the name stored on the button. Every lookup goes through bodies(), so a name missing there
 * yields an empty pixmap or icon.
 */
#include "toolkit/icons.h"

#include "toolkit/theme.h"

#include <QAbstractButton>
#include <QHash>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>

namespace tk {

namespace {

// Outline icons on a 24-unit grid, drawn by us. Each entry is the SVG body; strokes and
// fills use currentColor, replaced by the tint when rendered.
const QHash<QString, QString> &bodies()
{
    // A function-local static: the table is built on the first call and then shared by svgFor,
    // icon and iconNames. Each body relies on the wrapper in svgFor for fill none, stroke colour,
    // width, caps and joins, so an entry sets only the attributes it overrides, such as a solid
    // fill with stroke none for dots.
    static const QHash<QString, QString> map = {
        {QStringLiteral("back"), QStringLiteral("<path d='M20 12H5M11 5l-7 7 7 7'/>")},
        {QStringLiteral("forward"), QStringLiteral("<path d='M4 12h15M13 5l7 7-7 7'/>")},
        {QStringLiteral("close"), QStringLiteral("<path d='M6 6l12 12M18 6L6 18'/>")},
        {QStringLiteral("check"), QStringLiteral("<path d='M5 12.5l4.5 4.5L19 7.5'/>")},
        {QStringLiteral("done_all"), QStringLiteral("<path d='M2 12.5l4.5 4.5L15 8.5M11 16l1 1 9.5-9.5'/>")},
        {QStringLiteral("add"), QStringLiteral("<path d='M12 5v14M5 12h14'/>")},
        {QStringLiteral("remove"), QStringLiteral("<path d='M5 12h14'/>")},
        {QStringLiteral("gear"),
         QStringLiteral(
             "<circle cx='12' cy='12' r='3'/><path d='M12 2.8l1.6 2.4 2.8-.6.9 2.7 2.7.9-.6 2.8 2.4 1.6-2.4 "
             "1.6.6 2.8-2.7.9-.9 2.7-2.8-.6L12 21.2l-1.6-2.4-2.8.6-.9-2.7-2.7-.9.6-2.8L2.2 12l2.4-1.6-.6-2.8 "
             "2.7-.9.9-2.7 2.8.6z'/>")},
        {QStringLiteral("globe"),
         QStringLiteral("<circle cx='12' cy='12' r='9'/><path d='M3 12h18M12 3c2.6 2.7 3.8 5.7 3.8 9s-1.2 "
                        "6.3-3.8 9c-2.6-2.7-3.8-5.7-3.8-9S9.4 5.7 12 3z'/>")},
        {QStringLiteral("arrow_drop_down"),
         QStringLiteral("<path d='M7 10l5 5 5-5z' fill='currentColor' stroke='none'/>")},
        {QStringLiteral("expand_more"), QStringLiteral("<path d='M6 9l6 6 6-6'/>")},
        {QStringLiteral("chevron_right"), QStringLiteral("<path d='M9 6l6 6-6 6'/>")},
        {QStringLiteral("more_vert"),
         QStringLiteral("<circle cx='12' cy='5' r='1.6' fill='currentColor' stroke='none'/><circle cx='12' "
                        "cy='12' r='1.6' fill='currentColor' stroke='none'/><circle cx='12' cy='19' r='1.6' "
                        "fill='currentColor' stroke='none'/>")},
        {QStringLiteral("search"),
         QStringLiteral("<circle cx='10.5' cy='10.5' r='6.5'/><path d='M15.5 15.5L21 21'/>")},
        {QStringLiteral("send"), QStringLiteral("<path d='M3.5 20.5L21 12 3.5 3.5l2.5 8.5zM6 12h8'/>")},
        {QStringLiteral("mic"), QStringLiteral("<rect x='9' y='3' width='6' height='11' rx='3'/><path "
                                               "d='M5.5 11a6.5 6.5 0 0013 0M12 17.5V21M8.5 21h7'/>")},
        {QStringLiteral("camera"),
         QStringLiteral("<path d='M4 7.5h3.2L9 5h6l1.8 2.5H20a1 1 0 011 1V19a1 1 0 01-1 1H4a1 1 0 "
                        "01-1-1V8.5a1 1 0 011-1z'/><circle cx='12' cy='13.5' r='3.8'/>")},
        {QStringLiteral("call"),
         QStringLiteral("<path d='M6.6 3.5l2.6.4 1.4 4-2 1.6a11 11 0 005.9 5.9l1.6-2 4 1.4.4 2.6A2.6 2.6 0 "
                        "0118 20.5C10.5 20.5 3.5 13.5 3.5 6A2.6 2.6 0 016.6 3.5z'/>")},
        {QStringLiteral("call_end"),
         QStringLiteral(
             "<path d='M3 14.5c5-5 13-5 18 0l-2.5 2.5-3.5-1.5v-2.8a11 11 0 00-6 0v2.8L5.5 17z'/>")},
        {QStringLiteral("videocam"),
         QStringLiteral(
             "<rect x='3' y='6' width='12.5' height='12' rx='2'/><path d='M15.5 10.5L21 7v10l-5.5-3.5'/>")},
        {QStringLiteral("person"),
         QStringLiteral("<circle cx='12' cy='8' r='4'/><path d='M4 20.5c.8-4 4-6 8-6s7.2 2 8 6'/>")},
        {QStringLiteral("group"),
         QStringLiteral("<circle cx='9' cy='8.5' r='3.5'/><path d='M2.5 19.5c.6-3.4 3.2-5.2 6.5-5.2s5.9 1.8 "
                        "6.5 5.2M15.5 5.3a3.5 3.5 0 010 6.4M17.5 14.6c2.2.6 3.6 2.3 4 4.9'/>")},
        {QStringLiteral("group_add"),
         QStringLiteral("<circle cx='9' cy='8.5' r='3.5'/><path d='M2.5 19.5c.6-3.4 3.2-5.2 6.5-5.2s5.9 1.8 "
                        "6.5 5.2M19 7v6M16 10h6'/>")},
        {QStringLiteral("attach"),
         QStringLiteral("<path d='M20 11.5l-8.2 8.2a5 5 0 01-7.1-7.1l8.6-8.6a3.4 3.4 0 014.8 4.8l-8.5 "
                        "8.5a1.7 1.7 0 01-2.4-2.4l7.8-7.8'/>")},
        {QStringLiteral("emoji"),
         QStringLiteral("<circle cx='12' cy='12' r='9'/><path d='M8 14.5c1 1.6 2.3 2.4 4 2.4s3-.8 "
                        "4-2.4'/><circle cx='9' cy='9.8' r='1.2' fill='currentColor' stroke='none'/><circle "
                        "cx='15' cy='9.8' r='1.2' fill='currentColor' stroke='none'/>")},
        {QStringLiteral("sticker"),
         QStringLiteral(
             "<path d='M20.5 12.5A8.5 8.5 0 1111.5 3.5h1a8 8 0 018 8zM20.5 12.5h-4a4 4 0 00-4 4v4'/>")},
        {QStringLiteral("delete"),
         QStringLiteral("<path d='M4 6.5h16M9.5 6.5V4h5v2.5M6 6.5l1 13.5h10l1-13.5M10 10.5v6M14 10.5v6'/>")},
        {QStringLiteral("edit"), QStringLiteral("<path d='M4 20h4L19 9l-4-4L4 16zM13.5 6.5l4 4'/>")},
        {QStringLiteral("copy"),
         QStringLiteral("<rect x='8' y='8' width='12' height='12' rx='2'/><path d='M16 8V5.5A1.5 1.5 0 "
                        "0014.5 4h-9A1.5 1.5 0 004 5.5v9A1.5 1.5 0 005.5 16H8'/>")},
        {QStringLiteral("reply"), QStringLiteral("<path d='M10 5L3.5 11.5 10 18M4 11.5h9a7 7 0 017 7v1'/>")},
        {QStringLiteral("star"),
         QStringLiteral(
             "<path d='M12 3.2l2.7 5.6 6.1.8-4.5 4.2 1.1 6.1L12 17l-5.4 2.9 1.1-6.1-4.5-4.2 6.1-.8z'/>")},
        {QStringLiteral("star_filled"),
         QStringLiteral("<path d='M12 3.2l2.7 5.6 6.1.8-4.5 4.2 1.1 6.1L12 17l-5.4 2.9 1.1-6.1-4.5-4.2 "
                        "6.1-.8z' fill='currentColor'/>")},
        {QStringLiteral("info"),
         QStringLiteral("<circle cx='12' cy='12' r='9'/><path d='M12 11v6'/><circle cx='12' cy='7.7' r='1.1' "
                        "fill='currentColor' stroke='none'/>")},
        {QStringLiteral("lock"),
         QStringLiteral("<rect x='5' y='10.5' width='14' height='10' rx='2'/><path d='M8 10.5V7.5a4 4 0 018 "
                        "0v3'/><circle cx='12' cy='15.5' r='1.3' fill='currentColor' stroke='none'/>")},
        {QStringLiteral("chat"),
         QStringLiteral("<path d='M4 19.5l1.3-3.8A8 8 0 1112 20a8 8 0 01-4.2-1.2z'/>")},
        {QStringLiteral("image"),
         QStringLiteral("<rect x='3.5' y='4.5' width='17' height='15' rx='2'/><circle cx='9' cy='10' "
                        "r='1.8'/><path d='M4 17.5l5-4.5 4 3.5 3-2.5 4 3.5'/>")},
        {QStringLiteral("broken_image"),
         QStringLiteral("<path d='M3.5 13V6.5a2 2 0 012-2h13a2 2 0 012 2V11M20.5 15v2.5a2 2 0 01-2 2h-13a2 2 0 "
                        "01-2-2V17M3.5 13l3-2.5 3.5 3 3-3 2 1.5M3 20.5L21 3.5'/>")},
        {QStringLiteral("lock_open"),
         QStringLiteral("<rect x='5' y='10.5' width='14' height='10' rx='2'/><path d='M8 10.5V7.5a4 4 0 017.6-1.7'/>"
                        "<circle cx='12' cy='15.5' r='1.3' fill='currentColor' stroke='none'/>")},
        {QStringLiteral("document"), QStringLiteral("<path d='M6 3h8l5 5v13H6zM14 3v5h5M9 13h7M9 16.5h7'/>")},
        {QStringLiteral("location"), QStringLiteral("<path d='M12 21s-6.5-6-6.5-11a6.5 6.5 0 0113 0c0 5-6.5 "
                                                    "11-6.5 11z'/><circle cx='12' cy='10' r='2.3'/>")},
        // The filled pin of a location (the card's and the picker's), its hole see-through.
        {QStringLiteral("map_pin"),
         QStringLiteral(
             "<path fill='currentColor' stroke='none' fill-rule='evenodd' d='M12 2.5a6.8 6.8 0 00-6.8 "
             "6.8c0 4.9 6.8 12.2 6.8 12.2s6.8-7.3 6.8-12.2A6.8 6.8 0 0012 2.5zm0 4.1a2.7 2.7 0 110 "
             "5.4 2.7 2.7 0 010-5.4z'/>")},
        {QStringLiteral("schedule"),
         QStringLiteral("<circle cx='12' cy='12' r='9'/><path d='M12 7v5l3.5 2'/>")},
        {QStringLiteral("volume_off"),
         QStringLiteral("<path d='M4 9.5h3.5L12 5.5v13l-4.5-4H4zM16 9.5l5 5M21 9.5l-5 5'/>")},
        {QStringLiteral("volume"),
         QStringLiteral(
             "<path d='M4 9.5h3.5L12 5.5v13l-4.5-4H4zM15.5 9a4 4 0 010 6M18 6.5a7.5 7.5 0 010 11'/>")},
        {QStringLiteral("notifications"),
         QStringLiteral("<path d='M6 17V11a6 6 0 0112 0v6l1.5 1.5h-15zM10 20.5h4'/>")},
        {QStringLiteral("link"), QStringLiteral("<path d='M10 14a4 4 0 005.7 0l3.2-3.2a4 4 0 00-5.7-5.7l-1 "
                                                "1M14 10a4 4 0 00-5.7 0l-3.2 3.2a4 4 0 005.7 5.7l1-1'/>")},
        {QStringLiteral("qr_code"),
         QStringLiteral("<rect x='4' y='4' width='6' height='6'/><rect x='14' y='4' width='6' "
                        "height='6'/><rect x='4' y='14' width='6' height='6'/><path d='M14 "
                        "14h2.5v2.5H14zM17.5 17.5H20V20h-2.5zM14 19.5h1.5M19.5 14v1.5'/>")},
        {QStringLiteral("refresh"), QStringLiteral("<path d='M19.5 12a7.5 7.5 0 11-2.2-5.3M19.5 4v4h-4'/>")},
        {QStringLiteral("block"),
         QStringLiteral("<circle cx='12' cy='12' r='9'/><path d='M5.6 5.6l12.8 12.8'/>")},
        {QStringLiteral("visibility"),
         QStringLiteral("<path d='M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 "
                        "12z'/><circle cx='12' cy='12' r='3'/>")},
        {QStringLiteral("visibility_off"),
         QStringLiteral(
             "<path d='M4 4l16 16M9.9 6A9.5 9.5 0 0112 5.5c6 0 9.5 6.5 9.5 6.5a16 16 0 01-2.7 3.4M6.3 7.6A15 "
             "15 0 002.5 12S6 18.5 12 18.5a9 9 0 004.1-1M9.9 9.9a3 3 0 004.2 4.2'/>")},
        {QStringLiteral("keyboard"),
         QStringLiteral("<rect x='2.5' y='6' width='19' height='12' rx='2'/><path d='M6 10h.5M9.5 10h.5M13 "
                        "10h.5M17 10h1M6 14h.5M8.5 14h7M17.5 14h.5'/>")},
        {QStringLiteral("flip_camera"),
         QStringLiteral("<path d='M4 7.5h3.2L9 5h6l1.8 2.5H20a1 1 0 011 1V19a1 1 0 01-1 1H4a1 1 0 "
                        "01-1-1V8.5a1 1 0 011-1z'/><path d='M8.5 13a3.5 3.5 0 016-2.5M15.5 14a3.5 3.5 0 01-6 "
                        "2.5M14.5 8.5v2h-2M9.5 18.5v-2h2'/>")},
        {QStringLiteral("mic_off"),
         QStringLiteral("<path d='M4 4l16 16M9 9v2a3 3 0 005 2.2M15 11V6a3 3 0 00-6-.2M5.5 11a6.5 6.5 0 "
                        "0010.4 5.2M18.5 11c0 .8-.1 1.5-.4 2.2M12 17.5V21M8.5 21h7'/>")},
        {QStringLiteral("videocam_off"),
         QStringLiteral("<path d='M3 3l18 18M15.5 11.5V8a2 2 0 00-2-2H9.5M5 6a2 2 0 00-2 2v8a2 2 0 002 "
                        "2h8.5a2 2 0 001.7-.9M15.5 10.5L21 7v10l-3-1.9'/>")},
        {QStringLiteral("call_made"), QStringLiteral("<path d='M6 18L18 6M9 6h9v9'/>")},
        {QStringLiteral("call_received"), QStringLiteral("<path d='M18 6L6 18M15 18H6V9'/>")},
        {QStringLiteral("call_missed"), QStringLiteral("<path d='M20 8l-8 8-6.5-6.5M5.5 15V9.5H11'/>")},
        {QStringLiteral("palette"),
         QStringLiteral(
             "<path d='M12 3a9 9 0 100 18c1.2 0 1.8-.8 1.8-1.7 0-1.3-1.1-1.6-1.1-2.8 0-1 .8-1.7 1.8-1.7H17a4 "
             "4 0 004-4C21 6.5 17 3 12 3z'/><circle cx='7.5' cy='11' r='1.2' fill='currentColor' "
             "stroke='none'/><circle cx='10' cy='7' r='1.2' fill='currentColor' stroke='none'/><circle "
             "cx='15' cy='7.5' r='1.2' fill='currentColor' stroke='none'/>")},
        {QStringLiteral("help"),
         QStringLiteral("<circle cx='12' cy='12' r='9'/><path d='M9.5 9.5a2.5 2.5 0 115 0c0 1.8-2.5 2-2.5 "
                        "4'/><circle cx='12' cy='17' r='1.1' fill='currentColor' stroke='none'/>")},
        {QStringLiteral("logout"),
         QStringLiteral(
             "<path d='M14 4H6a1 1 0 00-1 1v14a1 1 0 001 1h8M10 12h10.5M17 8.5l3.5 3.5-3.5 3.5'/>")},
        {QStringLiteral("download"), QStringLiteral("<path d='M12 4v11M7 10.5l5 5 5-5M5 19.5h14'/>")},
        {QStringLiteral("play"), QStringLiteral("<path d='M7.5 5v14l11-7z' fill='currentColor'/>")},
        {QStringLiteral("pause"), QStringLiteral("<path d='M8 5v14M16 5v14' stroke-width='3'/>")},
        {QStringLiteral("stop"),
         QStringLiteral("<rect x='6' y='6' width='12' height='12' rx='1.5' fill='currentColor'/>")},
        {QStringLiteral("crop"), QStringLiteral("<path d='M6 2.5V18h15.5M2.5 6H18v15.5'/>")},
        {QStringLiteral("text_fields"),
         QStringLiteral("<path d='M3 6.5V5h11v1.5M8.5 5v14M6.5 19h4M13 11.5V10h8v1.5M17 10v9M15.5 19h3'/>")},
        {QStringLiteral("brightness"),
         QStringLiteral("<circle cx='12' cy='12' r='4'/><path d='M12 2.5v2M12 19.5v2M2.5 12h2M19.5 12h2M5.3 "
                        "5.3l1.4 1.4M17.3 17.3l1.4 1.4M5.3 18.7l1.4-1.4M17.3 6.7l1.4-1.4'/>")},
        {QStringLiteral("dark_mode"),
         QStringLiteral("<path d='M20 14.5A8.5 8.5 0 019.5 4 8.5 8.5 0 1020 14.5z'/>")},
        {QStringLiteral("fingerprint"),
         QStringLiteral("<path d='M6.5 5.5a9 9 0 0111 0M4.5 10a8 8 0 0115 0M7 20c-1-2-1.5-4-1.5-6.5a6.5 6.5 "
                        "0 0113 0M12 13.5c0 3 .7 5.3 2 7.5M9 19.5c-.3-1.7-.5-3.4-.5-6a3.5 3.5 0 017 0c0 1 0 "
                        "2 .2 3M18.5 18c-.2-1-.3-2.2-.3-3.5'/>")},
        {QStringLiteral("devices"),
         QStringLiteral("<rect x='2.5' y='5' width='13' height='10' rx='1.5'/><path d='M6 19h6M9 "
                        "15v4'/><rect x='17' y='8' width='4.5' height='11' rx='1'/>")},
        {QStringLiteral("share"),
         QStringLiteral("<circle cx='6' cy='12' r='2.5'/><circle cx='18' cy='6' r='2.5'/><circle cx='18' "
                        "cy='18' r='2.5'/><path d='M8.2 10.8l7.6-3.6M8.2 13.2l7.6 3.6'/>")},
        {QStringLiteral("music_note"),
         QStringLiteral("<path d='M9 18V5.5l11-2V16'/><circle cx='6.5' cy='18' r='2.5'/><circle cx='17.5' "
                        "cy='16' r='2.5'/>")},
        {QStringLiteral("vibration"),
         QStringLiteral("<rect x='8' y='3.5' width='8' height='17' rx='1.5'/><path d='M4.5 8v8M2 10v4M19.5 "
                        "8v8M22 10v4'/>")},
        {QStringLiteral("key"),
         QStringLiteral("<circle cx='7.5' cy='12' r='4'/><path d='M11.5 12H21M18 12v3.5M21 12v2.5'/>")},
        {QStringLiteral("symbols"),
         QStringLiteral("<path d='M4.5 19.5h4.2v-2.3A6.8 6.8 0 015.2 11a6.8 6.8 0 0113.6 0 6.8 6.8 0 "
                        "01-3.5 6.2v2.3h4.2'/>")},
        {QStringLiteral("favorite"),
         QStringLiteral("<path d='M12 20s-7.5-4.6-7.5-10.2A4.3 4.3 0 0112 7.2a4.3 4.3 0 017.5 2.6C19.5 "
                        "15.4 12 20 12 20z'/>")},
        {QStringLiteral("favorite_filled"),
         QStringLiteral("<path d='M12 20s-7.5-4.6-7.5-10.2A4.3 4.3 0 0112 7.2a4.3 4.3 0 017.5 2.6C19.5 "
                        "15.4 12 20 12 20z' fill='currentColor'/>")},
        {QStringLiteral("add_circle"),
         QStringLiteral("<circle cx='12' cy='12' r='9'/><path d='M12 8v8M8 12h8'/>")},
        {QStringLiteral("undo"),
         QStringLiteral("<path d='M9 14.5L4 9.5l5-5'/><path d='M4 9.5h10a6 6 0 010 12h-3'/>")},
        {QStringLiteral("add_photo"),
         QStringLiteral("<path d='M20.5 12.5v5a2 2 0 01-2 2h-13a2 2 0 01-2-2v-11a2 2 0 012-2h7'/><path "
                        "d='M4 17.5l5-4.5 4 3.5 3-2.5 4.5 3.5M18.5 2.5v6M15.5 5.5h6'/>")},
        {QStringLiteral("backspace"),
         QStringLiteral("<path d='M8.5 5H20a1 1 0 011 1v12a1 1 0 01-1 1H8.5L2.5 12z'/><path d='M11.5 "
                        "9.5l5 5M16.5 9.5l-5 5'/>")},
        {QStringLiteral("photo_library"),
         QStringLiteral("<rect x='7' y='3' width='14' height='14' rx='2'/><path d='M3 7v12a2 2 0 002 2h12M9 "
                        "14l3.5-4 2.5 3 1.5-1.5L19 14'/>")},
        {QStringLiteral("hd"),
         QStringLiteral("<rect x='3' y='5' width='18' height='14' rx='2'/><path d='M7 9v6M7 12h3.5M10.5 9v6M14 "
                        "9v6h1.5a3 3 0 000-6z'/>")},
        {QStringLiteral("one_time"),
         QStringLiteral("<circle cx='12' cy='12' r='9' stroke-dasharray='4 2.2'/><path d='M10.5 9.5L12.5 "
                        "8v8'/>")},
        {QStringLiteral("my_location"),
         QStringLiteral("<circle cx='12' cy='12' r='6.5'/><circle cx='12' cy='12' r='2.2' fill='currentColor' "
                        "stroke='none'/><path d='M12 2.5v3M12 18.5v3M2.5 12h3M18.5 12h3'/>")},
        {QStringLiteral("place"),
         QStringLiteral("<path d='M12 21s-6.5-6-6.5-11a6.5 6.5 0 0113 0c0 5-6.5 11-6.5 11z'/><circle cx='12' "
                        "cy='10' r='2.4'/>")},
        {QStringLiteral("person_add"),
         QStringLiteral("<circle cx='10' cy='8' r='4'/><path d='M2.5 20.5c.8-4 3.8-6 7.5-6s6.7 2 7.5 6M19 "
                        "7v6M16 10h6'/>")},
        {QStringLiteral("group_add"),
         QStringLiteral("<circle cx='8' cy='8.5' r='3.2'/><path d='M2 19.5c.6-3.2 3-4.9 6-4.9s5.4 1.7 6 "
                        "4.9M13.2 5.6a3.2 3.2 0 010 5.8M15.5 14.8c1.6.5 2.7 1.6 3.1 3.2M19.5 3.5v5M17 6h5'/>")},
        {QStringLiteral("dialpad"),
         QStringLiteral("<g fill='currentColor' stroke='none'><circle cx='6' cy='4.5' r='1.6'/><circle "
                        "cx='12' cy='4.5' r='1.6'/><circle cx='18' cy='4.5' r='1.6'/><circle cx='6' cy='10' "
                        "r='1.6'/><circle cx='12' cy='10' r='1.6'/><circle cx='18' cy='10' r='1.6'/><circle "
                        "cx='6' cy='15.5' r='1.6'/><circle cx='12' cy='15.5' r='1.6'/><circle cx='18' "
                        "cy='15.5' r='1.6'/><circle cx='12' cy='21' r='1.6'/></g>")},
    };
    return map;
}

// Returns the complete SVG document for name as UTF-8, or an empty array for an unknown name;
// iconPixmap takes that empty result as its cue to return a null pixmap.
QByteArray svgFor(const QString &name, const QColor &color)
{
    const auto &map = bodies();
    const auto it = map.constFind(name);
    if (it == map.constEnd())
        return {};
    // The wrapper sets stroke and the color attribute to the tint's #rrggbb form, so a body
    // drawing with the inherited stroke gets the tint. HexRgb drops the alpha channel: a
    // half-transparent tint renders opaque here, and its alpha is applied afterwards as painter
    // opacity in iconPixmap.
    const QString svg =
        QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' fill='none' "
                       "stroke='%1' stroke-width='1.9' stroke-linecap='round' stroke-linejoin='round' "
                       "color='%1'>%2</svg>")
            .arg(color.name(QColor::HexRgb), *it);
    QString out = svg;
    // Writes the tint over every currentColor in the text, so fills and strokes marked
    // currentColor get the same colour without depending on the renderer resolving the color
    // attribute. For a tint of (200, 0, 0) each currentColor becomes #c80000.
    out.replace(QStringLiteral("currentColor"), color.name(QColor::HexRgb));
    return out.toUtf8();
}

} // namespace

// Renders name at size logical pixels for the given device pixel ratio; an unknown name gives a
// null pixmap.
QPixmap iconPixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio)
{
    const QByteArray svg = svgFor(name, color);
    if (svg.isEmpty())
        return {};
    QSvgRenderer renderer(svg);
    // The pixmap is sized in device pixels: size 24 at ratio 2.0 gives 48 by 48, and qRound keeps
    // fractional ratios whole, so 24 at 1.25 gives 30. The renderer scales the 24-unit viewBox to
    // this pixmap.
    const int px = qRound(size * devicePixelRatio);
    QPixmap pixmap(px, px);
    // Starts transparent so that only the strokes and fills show; a new QPixmap's contents are
    // otherwise undefined.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p);
    p.end();
    // Marks the pixmap as high density so it is laid out at size logical pixels rather than its
    // device-pixel size.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // Only a translucent tint takes this branch: the opaque render is painted again into a fresh
    // transparent pixmap with the tint's alphaF as opacity, so strokes and fills fade together.
    // The disabled tint of 0.38 built in icon always arrives here.
    if (color.alpha() < 255) {
        QPixmap faded(pixmap.size());
        faded.fill(Qt::transparent);
        QPainter fp(&faded);
        fp.setOpacity(color.alphaF());
        fp.drawPixmap(0, 0, pixmap);
        fp.end();
        faded.setDevicePixelRatio(devicePixelRatio);
        return faded;
    }
    return pixmap;
}

namespace {

// Icons that point along the reading direction: drawn turned around in right-to-left.
bool pointsAlongReading(const QString &name)
{
    // Only send is mirrored; every other name, back and forward included, is drawn the same in
    // both directions.
    return name == QLatin1String("send");
}

} // namespace

// Returns a QIcon holding pixmaps for five logical sizes in Normal mode and the same five in
// Disabled mode, built once per key and then served from the cache.
QIcon icon(const QString &name, const std::optional<QColor> &color)
{
    // The default tint is read from currentTheme() on each call, so after a theme change a call
    // produces a different cache key instead of returning an icon in the old colour.
    const QColor tint = color.value_or(currentTheme().icon);
    // Checked before the cache so that unknown names neither render nor take up a cache entry.
    if (!bodies().contains(name))
        return {};
    // Mirroring follows the application's layout direction at call time and is part of the cache
    // key, so icons for both directions can sit in the cache side by side.
    const bool turn = pointsAlongReading(name) && QGuiApplication::isRightToLeft();
    // Ten renders of the SVG make one icon: a screen with a dozen buttons would spend tens
    // of milliseconds on them each time it opens. A few names in a few tints: kept for
    // the process (UI thread only, as pixmaps are).
    static QHash<QString, QIcon> made;
    // The key joins the name, the tint with its alpha and a mark for mirroring: send in opaque
    // white under right-to-left gives send|#ffffffff|t. Using HexArgb keeps tints that differ only
    // in transparency apart.
    const QString key = name + QLatin1Char('|') + tint.name(QColor::HexArgb) + (turn ? QStringLiteral("|t") : QString());
    if (const auto it = made.constFind(key); it != made.constEnd())
        return *it;
    // Captures name and turn by reference; each call renders at ratio 2.0 whatever the screen's
    // ratio, then mirrors the result when turn is set.
    const auto drawn = [&](const QColor &c, int size) {
        const QPixmap pixmap = iconPixmap(name, c, size, 2.0);
        if (!turn)
            return pixmap;
        // mirrored(true, false) flips left to right only; the ratio is set again on the flipped
        // pixmap so it keeps the same logical size as the unflipped one.
        QPixmap turned = QPixmap::fromImage(pixmap.toImage().mirrored(true, false));
        turned.setDevicePixelRatio(pixmap.devicePixelRatio());
        return turned;
    };
    QIcon out;
    // Added without a mode, these are the Normal pixmaps; QIcon picks among the sizes by the size
    // a widget asks for.
    for (int size : {16, 20, 24, 32, 48})
        out.addPixmap(drawn(tint, size));
    // The disabled tint is the same colour at alpha 0.38, which sends each of its renders through
    // the fade branch of iconPixmap.
    QColor disabled = tint;
    disabled.setAlphaF(0.38);
    for (int size : {16, 20, 24, 32, 48})
        out.addPixmap(drawn(disabled, size), QIcon::Disabled);
    // Entries are never removed; the cache grows by one per distinct name, tint and direction for
    // the life of the process.
    made.insert(key, out);
    return out;
}

QStringList iconNames()
{
    // keys() comes back in hash order, so the names are sorted to give a stable alphabetical list.
    QStringList names = bodies().keys();
    names.sort();
    return names;
}

// A null button is ignored. With a colour the icon stays fixed; without one it follows theme
// changes through the connection made below.
void bindIcon(QAbstractButton *button, const QString &name, const std::optional<QColor> &color, int size)
{
    if (!button)
        return;
    button->setIcon(icon(name, color));
    button->setIconSize(QSize(size, size));
    // The latest binding wins; one theme connection per button, reading it at change time.
    button->setProperty("tkIconName", color ? QString() : name);
    // tkIconBound makes the theme connection at most once per button however often bindIcon runs;
    // later calls only change tkIconName, which the lambda reads each time the theme changes.
    if (!color && !button->property("tkIconBound").toBool()) {
        button->setProperty("tkIconBound", true);
        QPointer<QAbstractButton> guard(button);
        // The button is the connection's context object, so Qt drops the connection when the
        // button is destroyed; the QPointer adds a check for the button having gone.
        QObject::connect(ThemeNotifier::instance(), &ThemeNotifier::changed, button, [guard] {
            if (!guard)
                return;
            const QString bound = guard->property("tkIconName").toString();
            // Rebuilds with the default tint, so the new theme's icon colour and cache key apply;
            // the icon size set earlier is left as it was.
            if (!bound.isEmpty())
                guard->setIcon(icon(bound));
        });
    }
}

} // namespace tk
