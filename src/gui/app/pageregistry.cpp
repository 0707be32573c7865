#include "gui/app/pageregistry.h"

#include "gui/app/logopage.h"
#include "gui/pages/callspage.h"
#include "gui/pages/communicatorpage.h"
#include "gui/pages/gprspage.h"
#include "gui/pages/outputspage.h"
#include "gui/pages/phonepage.h"
#include "gui/pages/smspage.h"
#include "gui/pages/voicepage.h"
#include "gui/status/statuspage.h"
#include "core/app/lang.h"
#include "core/model/image.h"
#include "core/model/models.h"

namespace kiro::gui {

namespace {
// texts: 109 110 111 112 113 114 203
constexpr PageNode kNodes[PageKindCount] = {
    {PageKind::Logo, 0, "", 8},
    {PageKind::Telephone, 109, "", 1},
    {PageKind::VoiceDialer, 110, "", 2},
    {PageKind::Sms, 111, "", 3},
    {PageKind::Outputs, 112, "", 4},
    {PageKind::Communicator, 203, "", 7},
    {PageKind::Gprs, 0, "GPRS", 7},
    {PageKind::Calls, 113, "", 5},
    {PageKind::Status, 114, "", 6},
};
} // namespace

// The tree's pages are the model's pages after the logo page.
static_assert(PageKindCount == ModelPageCount + 1 && int(PageKind::Telephone) == int(ModelPage::Telephone) + 1
                  && int(PageKind::Status) == int(ModelPage::Status) + 1,
              "PageKind is the logo page, then ModelPage in its order");

std::array<int, PageKindCount> PagePositions(int tipoCentrale)
{
    std::array<int, PageKindCount> positions;
    positions.fill(255);
    positions[int(PageKind::Logo)] = 0;
    const std::span<const ModelPage> pages = ModelOf(tipoCentrale).pages;
    for (size_t i = 0; i < pages.size(); ++i)
        positions[size_t(pages[i]) + 1] = int(i) + 1;
    return positions;
}

PageKind PageAtPosition(int tipoCentrale, int position)
{
    if (position <= 0)
        return PageKind::Logo;
    const auto positions = PagePositions(tipoCentrale);
    for (int k = 0; k < PageKindCount; ++k) {
        if (positions[size_t(k)] == position)
            return PageKind(k);
    }
    return PageKind::Logo;
}

const PageNode &PageInfo(PageKind kind)
{
    return kNodes[int(kind)];
}

QString PageCaption(PageKind kind)
{
    const PageNode &n = PageInfo(kind);
    return n.textNumber ? LangText(n.textNumber) : QString::fromLatin1(n.fixedCaption);
}

namespace {
PageFactory g_testFactory = nullptr;
}

void SetPageFactoryForTests(PageFactory factory)
{
    g_testFactory = factory;
}

PageForm *CreatePage(PageKind kind, int tipoCentrale, QWidget *host)
{
    if (g_testFactory) {
        if (PageForm *page = g_testFactory(kind, tipoCentrale, host))
            return page;
    }
    if (kind == PageKind::Logo || !ModelOf(tipoCentrale).hasPage(ModelPage(int(kind) - 1)))
        return new LogoPage(host);
    switch (kind) {
    case PageKind::Telephone:
        return new PhonePage(tipoCentrale, host);
    case PageKind::VoiceDialer:
        return new VoicePage(host);
    case PageKind::Sms:
        return new SmsPage(tipoCentrale, host);
    case PageKind::Outputs:
        return new OutputsPage(tipoCentrale, host);
    case PageKind::Communicator:
        return new CommunicatorPage(tipoCentrale, host);
    case PageKind::Gprs:
        return new GprsPage(host);
    case PageKind::Calls:
        return new CallsPage(tipoCentrale, host);
    case PageKind::Status:
        return new StatusPage(tipoCentrale, host);
    case PageKind::Logo:
        break;
    }
    return new LogoPage(host);
}

} // namespace kiro::gui
