#pragma once

#include <QString>

namespace tessaro {

class ExternalLinkWindow;
class LinkRouter;
struct LinkSafetyRules;

// Opens an address a user tapped in a message or an article, or scanned:
// the product's own sites in the web window (or the in-app web-view page when
// this window has no web window), blocked ones on the block page, any other
// site on the confirmation page. Only http and https addresses with a host
// go anywhere; anything else does nothing. What opens is the address as it
// was judged, never the text it came from.
void openChatLink(const QString& address, const LinkSafetyRules& rules, LinkRouter& router,
                  ExternalLinkWindow& linkWindow);

} // namespace tessaro
