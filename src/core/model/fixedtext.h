#pragma once
// A text of at most N Windows-1252 characters held in place. Assigning a
// longer value keeps its first N characters, as every text field of the
// configuration image and the customer header requires.

#include "core/base/cp1252.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace kiro {

template <int N>
class FixedText
{
    static_assert(N > 0 && N <= 65535);

public:
    static constexpr int Capacity = N;

    FixedText() = default;
    FixedText(const char *s) { assign(QByteArrayView(s)); }
    FixedText(QByteArrayView s) { assign(s); }

    FixedText &operator=(const char *s) { assign(QByteArrayView(s)); return *this; }
    FixedText &operator=(QByteArrayView s) { assign(s); return *this; }
    FixedText &operator=(const QByteArray &s) { assign(QByteArrayView(s)); return *this; }
    template <int M>
    FixedText &operator=(const FixedText<M> &other) { assign(other.view()); return *this; }

    // Cuts to capacity. Returns true when nothing was cut.
    bool assign(QByteArrayView s)
    {
        const qsizetype n = std::min<qsizetype>(s.size(), N);
        if (n > 0)
            std::memcpy(m_data.data(), s.data(), size_t(n));
        m_size = static_cast<quint16>(n);
        return n == s.size();
    }

    // From Unicode (user interface, files): characters Windows-1252 cannot
    // hold become '?'. Use EncodeCp1252 first where such a character must be refused.
    void setText(const QString &s) { assign(EncodeCp1252Lossy(s)); }
    QString text() const { return DecodeCp1252(view()); }

    QByteArrayView view() const { return QByteArrayView(m_data.data(), m_size); }
    QByteArray bytes() const { return QByteArray(m_data.data(), m_size); }
    std::string_view sv() const { return std::string_view(m_data.data(), m_size); }
    const char *data() const { return m_data.data(); }
    int size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    void clear() { m_size = 0; }
    char at(int i) const { return m_data[size_t(i)]; }

    friend bool operator==(const FixedText &a, const FixedText &b)
    {
        return a.view() == b.view();
    }
    friend bool operator==(const FixedText &a, QByteArrayView b) { return a.view() == b; }
    friend bool operator==(const FixedText &a, const char *b) { return a.view() == QByteArrayView(b); }

private:
    std::array<char, size_t(N)> m_data{};
    quint16 m_size = 0;
};

} // namespace kiro
