// Before any toolkit header: the configuration's headers use a name the toolkit defines as a macro.
#include "platform/qt/engine-profile.h"
#include "platform/qt/warm-page.h"

namespace kivoro::platform::qt {

namespace {

// Long enough for a window that just loaded to draw its first frames before another process starts.
constexpr int prepare_delay_ms = 1000;

}

WarmPage::WarmPage(EngineProfile& engine)
    : m_engine(engine)
{
    m_delay.setSingleShot(true);
    m_delay.setInterval(prepare_delay_ms);
    connect(&m_delay, &QTimer::timeout, this, &WarmPage::prepare);
}

WarmPage::~WarmPage()
{
    // Before the profile it belongs to.
    delete m_page;
}

void WarmPage::prepare_soon()
{
    if (!m_page && !m_delay.isActive())
        m_delay.start();
}

void WarmPage::prepare()
{
    if (m_page)
        return;
    // Nothing but the empty document is ever loaded here before a window takes the page.
    m_page = new HostPage(m_engine.profile(), m_engine.trusted_origins(), [](QUrl const&) { }, this);
    m_page->load(QUrl(QStringLiteral("about:blank")));
}

HostPage* WarmPage::take(HostPage::ExternalOpener open_external, QObject* parent)
{
    auto* page = std::exchange(m_page, nullptr);
    if (page) {
        page->set_external_opener(std::move(open_external));
        page->setParent(parent);
    }
    prepare_soon();
    return page;
}

}
