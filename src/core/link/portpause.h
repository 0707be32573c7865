#pragma once
// Sharing the port with a background poller (the KIRO-A LCD monitor): one
// user of the port at a time. Anyone else who needs the port asks the
// poller to stand aside first and lets it go on afterwards, on every way
// out - which ScopedPortPause does:
//
//     ScopedPortPause pause(request.monitor, 10);   // Load and Send: 10 s at most
//     ... use the port ...
//
// pause() blocks the caller (a device worker or kiro-cli, never the window
// thread) until the poller has acknowledged (it then holds no port and
// starts no exchange) or the limit has passed.

namespace kiro {

class PortSharer
{
public:
    virtual ~PortSharer() = default;
    // The poller runs (a stopped one needs no pause).
    virtual bool isStarted() const = 0;
    // Asks the poller to stand aside; false when the limit (whole seconds) passed first.
    virtual bool pause(int limitSeconds) = 0;
    // Lets it go on.
    virtual void resume() = 0;
};

// Pauses a sharer (may be null) for the lifetime of the object.
class ScopedPortPause
{
public:
    ScopedPortPause(PortSharer *sharer, int limitSeconds) : m_sharer(sharer)
    {
        if (m_sharer && m_sharer->isStarted())
            m_sharer->pause(limitSeconds);
    }
    ~ScopedPortPause()
    {
        if (m_sharer && m_sharer->isStarted())
            m_sharer->resume();
    }
    ScopedPortPause(const ScopedPortPause &) = delete;
    ScopedPortPause &operator=(const ScopedPortPause &) = delete;

private:
    PortSharer *m_sharer;
};

} // namespace kiro
