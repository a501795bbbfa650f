/*
 * Decides where a page may go and which captures it may start. Both decisions compare an address's
 * origin with the list given at construction. Navigation is answered at once; a screen capture
 * request is answered later, from the consent dialog's callback.
 */
#include "platform/qt/host-page.h"

#include "platform/qt/app-origin.h"
#include "platform/qt/screen-share-consent.h"

#include <QPointer>
#include <QWebEngineView>

namespace kivoro::platform::qt {

HostPage::HostPage(QWebEngineProfile* profile, QStringList trusted_origins, ExternalOpener open_external, QObject* parent)
    : QWebEnginePage(profile, parent)
    , m_trusted_origins(std::move(trusted_origins))
    , m_open_external(std::move(open_external))
{
    // Without an answer getUserMedia would wait forever.
    connect(this, &QWebEnginePage::featurePermissionRequested, this, &HostPage::answer_permission);
}

bool HostPage::is_trusted(QUrl const& url) const
{
    return m_trusted_origins.contains(origin_of(url));
}

bool HostPage::acceptNavigationRequest(QUrl const& url, NavigationType, bool is_main_frame)
{
    if (is_trusted(url))
        return true;
    if (is_main_frame && !m_host_document.isEmpty() && url == m_host_document)
        return true;
    auto scheme = url.scheme();
    // Subframes are settled here, so an https frame of a foreign origin is refused without
    // reaching the opener below.
    if (!is_main_frame)
        return scheme == QLatin1String("about") || scheme == QLatin1String("blob") || scheme == QLatin1String("data");
    m_open_external(url);
    return false;
}

void HostPage::answer_permission(QUrl const& origin, Feature feature)
{
    bool desktop = feature == DesktopVideoCapture || feature == DesktopAudioVideoCapture;
    // A camera request is denied even to a trusted origin, as its feature is neither the
    // microphone alone nor a desktop capture.
    if (!is_trusted(origin) || (feature != MediaAudioCapture && !desktop))
        return setFeaturePermission(origin, feature, PermissionDeniedByUser);
    if (!desktop)
        return setFeaturePermission(origin, feature, PermissionGrantedByUser);
    // A refusal reaches the page as a refused capture (NotAllowedError).
    auto* view = QWebEngineView::forPage(this);
    // The answer may come after the page is deleted, hence the guarded pointer.
    ask_screen_share_consent(view ? view->window() : nullptr, [page = QPointer<HostPage>(this), origin, feature](ShareAnswer answer) {
        if (page)
            page->setFeaturePermission(origin, feature, answer == ShareAnswer::Share ? PermissionGrantedByUser : PermissionDeniedByUser);
    });
}

}
