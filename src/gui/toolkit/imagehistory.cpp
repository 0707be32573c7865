#include "gui/toolkit/imagehistory.h"

#include <QUndoCommand>
#include <QUndoStack>

namespace kiro::gui {

namespace {
ImageHistory *g_current = nullptr;
// Steps kept; each holds two images.
constexpr int kStepLimit = 200;
} // namespace

struct ImageHistory::State {
    Tag_GlobalBuffer image;
    int conditions = 0;

    static State now() { return {ImmagineCorrente, ConteggioCondizioni}; }
    bool operator==(const State &) const = default;
};

class ImageStep : public QUndoCommand
{
public:
    ImageStep(ImageHistory *history, const ImageHistory::State &before, const ImageHistory::State &after,
              const QString &what)
        : QUndoCommand(what)
        , m_history(history)
        , m_before(std::make_unique<ImageHistory::State>(before))
        , m_after(std::make_unique<ImageHistory::State>(after))
    {
    }
    void undo() override { m_history->restore(*m_before); }
    void redo() override
    {
        // The first redo is the push: the image is already there.
        if (m_pushed)
            m_history->restore(*m_after);
        m_pushed = true;
    }

private:
    ImageHistory *m_history;
    std::unique_ptr<ImageHistory::State> m_before;
    std::unique_ptr<ImageHistory::State> m_after;
    bool m_pushed = false;
};

ImageHistory::ImageHistory(QObject *parent)
    : QObject(parent)
    , m_last(std::make_unique<State>(State::now()))
    , m_stack(new QUndoStack(this))
{
    m_stack->setUndoLimit(kStepLimit);
}

ImageHistory::~ImageHistory()
{
    if (g_current == this)
        g_current = nullptr;
}

bool ImageHistory::pending() const
{
    return !(*m_last == State::now());
}

bool ImageHistory::record(const QString &what)
{
    if (!pending())
        return false;
    auto now = std::make_unique<State>(State::now());
    m_stack->push(new ImageStep(this, *m_last, *now, what));
    m_last = std::move(now);
    return true;
}

void ImageHistory::reset()
{
    m_stack->clear();
    *m_last = State::now();
}

void ImageHistory::restore(const State &state)
{
    ImmagineCorrente = state.image;
    ConteggioCondizioni = state.conditions;
    *m_last = state;
    emit imageRestored();
}

ImageHistory *CurrentImageHistory()
{
    return g_current;
}

void SetCurrentImageHistory(ImageHistory *history)
{
    g_current = history;
}

} // namespace kiro::gui
