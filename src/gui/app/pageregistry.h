#pragma once
// The pages of the tree and where each device type shows them.

#include <QString>

#include <array>

class QWidget;

namespace kiro::gui {

class PageForm;

enum class PageKind { Logo, Telephone, VoiceDialer, Sms, Outputs, Communicator, Gprs, Calls, Status };
constexpr int PageKindCount = 9;

struct PageNode {
    PageKind kind;
    int textNumber;     // caption: language text (0: the fixed caption below)
    const char *fixedCaption;
    int image;          // icon number in the tree's picture set
};

// The tree positions of each page for a device type (the pages of its model
// in their order): 1..8, or 255 when the
// type has no such page. Position 0 is the root (logo page).
std::array<int, PageKindCount> PagePositions(int tipoCentrale);
// The page at a position, in position order; Logo for the root or a gap.
PageKind PageAtPosition(int tipoCentrale, int position);
const PageNode &PageInfo(PageKind kind);
QString PageCaption(PageKind kind);

// Creates the page of a kind for the device type; the logo page for the
// root and for a page the model does not have.
PageForm *CreatePage(PageKind kind, int tipoCentrale, QWidget *host);

// Tests put their own pages in the tree through this; nullptr restores the built-in ones.
using PageFactory = PageForm *(*)(PageKind kind, int tipoCentrale, QWidget *host);
void SetPageFactoryForTests(PageFactory factory);

} // namespace kiro::gui
