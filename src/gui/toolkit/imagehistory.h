#pragma once
// The edits of the configuration image as steps the installer can go back
// and forth through (Edit > Undo, Redo). Each step keeps the image before
// and after it; the pages' grids record a step per click or typed cell,
// and the main window records what a page stored when it was left, what
// opening a page changed and a Load from the module as a whole. Opening a
// file or an archived customer and a new configuration start anew.
//
//     ImageHistory history;                 // SetCurrentImageHistory(&history)
//     ... ImmagineCorrente changes ...
//     history.record(QStringLiteral("Outputs"));   // one step, if anything changed
//     history.stack()->undo();              // ImmagineCorrente as it was; imageRestored()

#include "core/model/image.h"

#include <QObject>
#include <QString>

#include <memory>

class QUndoStack;

namespace kiro::gui {

class ImageHistory : public QObject
{
    Q_OBJECT
public:
    explicit ImageHistory(QObject *parent = nullptr);
    ~ImageHistory() override;

    QUndoStack *stack() const { return m_stack; }

    // One step from the image as the last step left it to ImmagineCorrente
    // (and ConteggioCondizioni) now, named what; nothing when they are the
    // same. True when a step was recorded.
    bool record(const QString &what = QString());
    // The image as it is now is where the steps start: none to go back to.
    void reset();
    // True when the image differs from where the last step left it.
    bool pending() const;

signals:
    // Undo or Redo put another image in place: what shows it must reload.
    void imageRestored();

private:
    struct State;
    friend class ImageStep;
    void restore(const State &state);
    std::unique_ptr<State> m_last;
    QUndoStack *m_stack;
};

// The history of the image the window shows; null while none keeps one
// (a page shown on its own).
ImageHistory *CurrentImageHistory();
void SetCurrentImageHistory(ImageHistory *history);

} // namespace kiro::gui
