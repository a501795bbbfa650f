#include "platform/qt/warm-page.h"

#include <QUrl>

namespace kivoro::platform::qt {

namespace {

// Quiet time after the last page load before a spare starts, so the spare's process never competes with a
// window that is still drawing its first frames.
constexpr int idle_delay_ms = 1000;

QUrl const& empty_document()
{
    static QUrl const url(QStringLiteral("about:blank"));
    return url;
}

}

WarmPage::WarmPage(QWebEngineProfile* profile, QStringList trusted_origins)
    : m_profile(profile)
    , m_trusted_origins(std::move(trusted_origins))
{
    m_idle.setSingleShot(true);
    m_idle.setInterval(idle_delay_ms);
    connect(&m_idle, &QTimer::timeout, this, &WarmPage::prepare);
}

WarmPage::~WarmPage()
{
    // Before the profile it belongs to.
    discard();
}

void WarmPage::prepare_when_idle()
{
    if (!m_page)
        m_idle.start();
}

void WarmPage::prepare()
{
    if (m_page)
        return;
    // Until a window takes it the page has no opener: the empty document is all it ever loads.
    m_page = new HostPage(m_profile, m_trusted_origins, [](QUrl const&) { }, this);
    m_page->allow_navigation_to(empty_document());
    m_ready = false;
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) { m_ready = ok; });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        discard();
        prepare_when_idle();
    });
    m_page->load(empty_document());
}

void WarmPage::discard()
{
    delete m_page.data();
    m_page = nullptr;
    m_ready = false;
}

HostPage* WarmPage::take(HostPage::ExternalOpener open_external, QObject* parent)
{
    // A spare still starting is left to finish for a later window: this one starts its own page.
    if (!m_page || !m_ready)
        return nullptr;
    m_idle.stop();
    HostPage* page = m_page.data();
    m_page = nullptr;
    m_ready = false;
    disconnect(page, nullptr, this, nullptr);
    page->allow_navigation_to({});
    page->set_external_opener(std::move(open_external));
    page->setParent(parent);
    return page;
}

}
