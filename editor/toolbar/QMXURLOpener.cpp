#include "editor/toolbar/QMXURLOpener.h"

namespace QMXURLOpener
{
namespace
{
// message thread only, like every caller
Opener& installed()
{
    static Opener opener;
    return opener;
}
} // namespace

void open (const juce::URL& url)
{
    if (const auto& opener = installed())
        opener (url);
    else
        url.launchInDefaultBrowser();
}

Opener exchange (Opener opener)
{
    std::swap (installed(), opener);
    return opener;
}
} // namespace QMXURLOpener
