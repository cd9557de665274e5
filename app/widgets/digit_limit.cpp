#include "widgets/digit_limit.h"

#include <QLineEdit>
#include <QValidator>

namespace digit_limit {

namespace {

bool isDigit(QChar ch)
{
    return ch >= u'0' && ch <= u'9';
}

QString digitsOf(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        if (isDigit(ch))
            out += ch;
    }
    return out;
}

} // namespace

std::optional<Edit> apply(const QString &before, const QString &after, int cursor, int maxDigits)
{
    const QString was = digitsOf(before);
    const QString now = digitsOf(after);
    const int at = int(digitsOf(after.left(qBound(0, cursor, int(after.size())))).size());
    const int limit = qMax(qMax(0, maxDigits), int(was.size()));
    if (now.size() <= limit)
        return Edit{now, at};

    // It grew past the limit: find what the edit put in (between the unchanged head and
    // tail) and keep as much of that as fits.
    int head = 0;
    while (head < was.size() && head < now.size() && was.at(head) == now.at(head))
        ++head;
    int tail = 0;
    while (tail < qMin(was.size(), now.size()) - head &&
           was.at(was.size() - 1 - tail) == now.at(now.size() - 1 - tail))
        ++tail;
    const int room = limit - (head + tail);
    if (room <= 0)
        return std::nullopt;
    return Edit{now.left(head) + now.mid(head, room) + now.right(tail), head + room};
}

} // namespace digit_limit

namespace {

/// Judges each edit against the text the field held before it.
class DigitLimitValidator : public QValidator {
public:
    DigitLimitValidator(QLineEdit *field, std::function<int()> maxDigits)
        : QValidator(field), m_maxDigits(std::move(maxDigits)), m_before(field->text())
    {
        // Every committed text, typed or set, is the "before" of the next edit.
        connect(field, &QLineEdit::textChanged, this, [this](const QString &text) { m_before = text; });
    }

    State validate(QString &input, int &pos) const override
    {
        if (input == m_before)
            return Acceptable;
        const auto edit = digit_limit::apply(m_before, input, pos, m_maxDigits ? m_maxDigits() : 0);
        if (!edit)
            return Invalid; // the field undoes the edit: text and cursor as they were
        input = edit->text;
        pos = edit->cursor;
        return Acceptable;
    }

private:
    std::function<int()> m_maxDigits;
    QString m_before;
};

} // namespace

void limitToDigits(QLineEdit *field, std::function<int()> maxDigits)
{
    if (field)
        field->setValidator(new DigitLimitValidator(field, std::move(maxDigits)));
}
