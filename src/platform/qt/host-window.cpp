/*
 * Builds a top-level window around one web page and carries its life cycle to the callbacks in its
 * services. The constructor fixes the order: take or create the page, insert the host script,
 * attach the channel, set the geometry, and then load the address and show the window. Page
 * messages go through the bridge object to on_call, while loads and closing are reported through
 * on_page_reset and on_closed. Closing does not free the window, which is left to its owner.
 */
#include "platform/qt/host-window.h"

#include "page-scripts/page-scripts.h"
#include "platform/qt/bridge-object.h"
#include "platform/qt/frame-resizer.h"
#include "platform/qt/host-page.h"
#include "platform/qt/warm-page.h"
#include "platform/qt/window-mover.h"
#include "platform/qt/x11-window-state.h"

#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <QWindow>
#include <algorithm>

namespace kivoro::platform::qt {

namespace {

QString channel_library()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the web channel library is missing from the toolkit");
    return QString::fromUtf8(file.readAll());
}

Qt::WindowFlags flags_for(bridge::WindowOptions const& options)
{
    Qt::WindowFlags flags = Qt::Window;
    if (!options.decorations)
        flags |= Qt::FramelessWindowHint;
    if (options.always_on_top)
        flags |= Qt::WindowStaysOnTopHint;
    if (options.skip_taskbar)
        flags |= Qt::Tool;
    if (!options.focus)
        flags |= Qt::WindowDoesNotAcceptFocus;
    return flags;
}

}

HostWindow::HostWindow(bridge::WindowOptions options, WindowServices services)
    : QWidget(nullptr, flags_for(options))
    , m_options(std::move(options))
    , m_services(std::move(services))
{
    // A closed window is only hidden. The owner deletes it later, because on_closed is called from
    // inside closeEvent, while this object is still in use.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QString::fromStdString(m_options.title));
    if (!m_options.focus)
        setAttribute(Qt::WA_ShowWithoutActivating);
    if (m_options.transparent)
        setAttribute(Qt::WA_TranslucentBackground);

    if (m_services.warm_page)
        m_page = m_services.warm_page->take(m_services.open_external, this);
    // The spare may be absent or not ready; the window then creates a page of its own and the rest
    // of the setup is the same.
    if (!m_page)
        m_page = new HostPage(m_services.profile, m_services.trusted_origins, m_services.open_external, this);
    if (m_options.transparent)
        m_page->setBackgroundColor(Qt::transparent);

    QWebEngineScript script;
    script.setName(QStringLiteral("kivoro-host"));
    // Runs before the scripts of the document itself, in the same world, so the page finds the
    // host's objects already there.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    // The library stands first in the text, so what it defines exists when the script after it
    // runs.
    script.setSourceCode(channel_library() + QLatin1Char('\n') + QString::fromStdString(page_scripts::compose_page_script(m_options.label)));
    m_page->scripts().insert(script);

    m_bridge = new BridgeObject(m_services.on_call, this);
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("kivoroHost"), m_bridge);
    m_page->setWebChannel(m_channel, QWebEngineScript::MainWorld);
    // The first load emits this too, so on_page_reset may run before the page has registered
    // anything.
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] { m_services.on_page_reset(); });

    m_view = new QWebEngineView(this);
    m_view->setPage(m_page);
    // Only the editing entries of the engine's menu: navigation, page source and saving make no sense here.
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, &HostWindow::show_edit_menu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    apply_geometry();
    WindowMover::track_presses();
    if (!m_options.decorations && m_options.resizable)
        FrameResizer::install_for(*this);

    // The path and the query are set apart, because setPath would encode a question mark as part
    // of the path. For "/chat?id=7" the mark is at 5, so the path is "/chat" and the query "id=7".
    auto url = m_services.base_url;
    auto path = QString::fromStdString(m_options.url);
    auto query = path.indexOf(QLatin1Char('?'));
    url.setPath(query < 0 ? path : path.left(query), QUrl::TolerantMode);
    if (query >= 0)
        url.setQuery(path.mid(query + 1));
    m_page->load(url);

    // Fullscreen wins over maximized when both are set. An invisible window has started loading
    // its page all the same.
    if (m_options.visible) {
        if (m_options.fullscreen)
            showFullScreen();
        else if (m_options.maximized)
            showMaximized();
        else
            show();
    }
}

HostWindow::~HostWindow()
{
    // The page must go before the profile it belongs to; the view does not own it.
    delete m_view;
    // Deleted in the body, while m_services is still alive for the page's signals; the base class
    // would delete its children after the members are gone.
    delete m_page;
}

void HostWindow::apply_geometry()
{
    resize(m_options.width, m_options.height);
    if (m_options.min_width || m_options.min_height)
        setMinimumSize(m_options.min_width.value_or(0), m_options.min_height.value_or(0));
    // Sets both the minimum and the maximum, so it overrides the minimum size set above.
    if (!m_options.resizable)
        setFixedSize(m_options.width, m_options.height);
    if (m_options.placement == bridge::Placement::Centred) {
        if (auto* screen = QGuiApplication::primaryScreen()) {
            auto available = screen->availableGeometry();
            // For a work area of 1920 by 1040 at 0,0 the centre is 959,519, so a window of 1200 by
            // 800 moves to 359,119.
            move(available.center() - QPoint(m_options.width / 2, m_options.height / 2));
        }
    } else if (m_options.x || m_options.y) {
        // One given coordinate is enough, and the other becomes 0. With neither, the placement is
        // left to the window system.
        move(m_options.x.value_or(0), m_options.y.value_or(0));
    }
}

void HostWindow::show_edit_menu(QPoint position)
{
    static constexpr QWebEnginePage::WebAction kept[] = { QWebEnginePage::Undo, QWebEnginePage::Redo, QWebEnginePage::Cut,
        QWebEnginePage::Copy, QWebEnginePage::Paste, QWebEnginePage::PasteAndMatchStyle, QWebEnginePage::SelectAll,
        QWebEnginePage::CopyLinkToClipboard, QWebEnginePage::CopyImageToClipboard, QWebEnginePage::CopyImageUrlToClipboard };
    auto* menu = m_view->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (auto* action : menu->actions()) {
        // The standard menu is built from the page's own action objects, so comparing pointers
        // identifies an entry. Separators match nothing and are removed as well.
        bool keep = std::any_of(std::begin(kept), std::end(kept), [&](auto kind) { return m_page->action(kind) == action; });
        if (!keep)
            menu->removeAction(action);
    }
    // A menu that is never shown never closes, so WA_DeleteOnClose would not free it.
    if (menu->actions().isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(m_view->mapToGlobal(position));
}

void HostWindow::toggle_maximize()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

// Unlike toggle_maximize, this obeys the window options. A window that may not be maximized can
// still be restored if it is maximized already.
void HostWindow::toggle_maximize_by_double_press()
{
    if (!m_options.resizable)
        return;
    if (isMaximized())
        showNormal();
    else if (m_options.maximizable)
        showMaximized();
}

void HostWindow::start_move()
{
    new WindowMover(*this);
}

void HostWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_options.skip_taskbar || m_shown_once)
        return;
    m_shown_once = true;
    // The native window is final here but not mapped yet; the window manager is asked again once it is.
    mark_skip_taskbar_before_map(*this);
    // Runs on a later turn of the event loop, and not at all if the window is destroyed first.
    QTimer::singleShot(0, this, [this] { request_skip_taskbar_after_map(*this); });
}

void HostWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (m_closed)
        return;
    // Set before the callbacks, so a further close event does not report the closing twice.
    m_closed = true;
    m_services.on_page_reset();
    m_services.on_closed();
}

}
