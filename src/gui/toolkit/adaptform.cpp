#include "gui/toolkit/adaptform.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace kiro::gui {

namespace {
// The designed font size is remembered on the form, so adapting it again
// (another screen, a second call) starts from the design, not from the result.
constexpr char kDesignPointSize[] = "kiroDesignPointSize";
constexpr char kDesignPixelSize[] = "kiroDesignPixelSize";
} // namespace

void AdaptFormToScreen(QWidget *form, int designWidth, int designHeight)
{
    if (!form)
        return;
    QScreen *screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    AdaptFormToScreen(form, designWidth, designHeight, screen ? screen->size() : QSize(designWidth, designHeight));
}

void AdaptFormToScreen(QWidget *form, int designWidth, int designHeight, QSize screen)
{
    if (!form || designWidth <= 0 || designHeight <= 0)
        return;
    QFont font = form->font();
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});

    if (!form->property(kDesignPointSize).isValid() && !form->property(kDesignPixelSize).isValid()) {
        if (font.pointSizeF() > 0)
            form->setProperty(kDesignPointSize, font.pointSizeF());
        else
            form->setProperty(kDesignPixelSize, font.pixelSize());
    }
    const double factor = screen.width() >= designWidth ? 1.0 : double(screen.height()) / designHeight;
    // std::nearbyint rounds halves to even in the default rounding mode.
    if (const QVariant pt = form->property(kDesignPointSize); pt.isValid())
        font.setPointSizeF(std::max(1.0, std::nearbyint(pt.toDouble() * factor)));
    else if (const QVariant px = form->property(kDesignPixelSize); px.isValid())
        font.setPixelSize(std::max(1, int(std::nearbyint(px.toInt() * factor))));
    form->setFont(font);
}

} // namespace kiro::gui
