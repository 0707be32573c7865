#pragma once
// Answers the next modal box or dialog a GUI test opens. Use it before the
// call that opens the box:
//   ModalAnswer answer(QMessageBox::Cancel);
//   window.close();
//   QVERIFY(answer.answered()); QVERIFY(answer.text().contains(...));
// BoxAnswerer answers every message box shown while it lives (a window that
// runs a whole Load or Send) and keeps their texts for a failure message.
// Header-only: only GUI tests include it.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

namespace kiro::test {

class ModalAnswer
{
public:
    // Presses the standard button of the next message box (other dialogs
    // are left to another ModalAnswer).
    explicit ModalAnswer(QMessageBox::StandardButton button)
        : ModalAnswer([button](QWidget *w) {
              auto *box = qobject_cast<QMessageBox *>(w);
              if (!box)
                  return;
              if (QAbstractButton *b = box->button(button))
                  b->click();
              else
                  box->reject();
          }, [](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; })
    {
    }

    // Runs act on the next modal widget that accepts() takes (a dialog to
    // fill in and accept); by default any modal widget that is no message box.
    explicit ModalAnswer(std::function<void(QWidget *)> act,
                         std::function<bool(QWidget *)> accepts = [](QWidget *w) {
                             return qobject_cast<QMessageBox *>(w) == nullptr;
                         })
        : m_state(std::make_unique<State>())
    {
        m_state->act = std::move(act);
        m_state->accepts = std::move(accepts);
        // The timer belongs to the state, so the answer ends with its scope;
        // the timer holds no share of it.
        State *state = m_state.get();
        m_state->timer.setInterval(20);
        QObject::connect(&m_state->timer, &QTimer::timeout, [state] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w || state->done || !state->accepts(w))
                return;
            state->done = true;
            state->timer.stop();
            if (auto *box = qobject_cast<QMessageBox *>(w))
                state->text = box->text();
            state->title = w->windowTitle();
            state->act(w);
        });
        m_state->timer.start();
    }

    bool answered() const { return m_state->done; }
    QString text() const { return m_state->text; }
    QString title() const { return m_state->title; }

private:
    struct State {
        QTimer timer;
        std::function<void(QWidget *)> act;
        std::function<bool(QWidget *)> accepts;
        bool done = false;
        QString text;
        QString title;
    };
    std::unique_ptr<State> m_state;
};

// Presses Yes (or OK) on every message box shown while it lives, looking
// every intervalMs; a box with neither is rejected.
class BoxAnswerer
{
public:
    explicit BoxAnswerer(int intervalMs = 50)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            m_texts << box->text();
            if (QAbstractButton *b = box->button(QMessageBox::Yes))
                b->click();
            else if (QAbstractButton *ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->reject();
        });
        m_timer.start(intervalMs);
    }
    QStringList texts() const { return m_texts; }

private:
    QTimer m_timer;
    QStringList m_texts;
};

} // namespace kiro::test
